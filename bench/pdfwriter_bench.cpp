// The PDF writer appending A4 scans at 300 dpi: colour JPEG pages and bilevel Group 3
// pages, ten per document, against copying the same page files to one file (the floor:
// the writer reads every page file once and writes it once). Prints the ratios at the end.
#include "support/ratio_reporter.h"
#include "jpeg_file.h"
#include "scratch_folder.h"
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include "tiff_file.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "zqimgpdf.h"

namespace {

// Measures the PDF writer against a plain file copy on the same inputs. The two page files are
// made once in the scratch folder, and PageFileOf hands the one for the requested kind to both
// benchmarks. Each iteration turns ten copies of that page into one output file, through the
// writer or through streams. main checks the scratch folder first, then runs the benchmarks and
// pairs their times by kind to print writer time over copy time.
constexpr int kWidth = 2480;  // A4 at 300 dpi
constexpr int kHeight = 3508;
constexpr int kPages = 10;

// Made on the first call, which is the check in main, and kept until the program exits because the
// page files live in it.
zqsupport::ScratchFolder& TheScratch() {
    static zqsupport::ScratchFolder scratch("zqimgpdf-bench");
    return scratch;
}

// Returns the path of the written file, or an empty string when writing failed.
std::string MakeColourPage() {
    const std::string path = TheScratch().Path() + "/colour.jpg";
    zqsupport::Raster page(kWidth, kHeight, 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            page.At(x, y, 0) = static_cast<std::uint8_t>((x + y) / 24);
            // Goes up to (2479 * 3 + 3507) / 40 = 273 in the bottom right corner, so the cast
            // wraps it to 17. Red stays within a byte, at most 5986 / 24 = 249.
            page.At(x, y, 1) = static_cast<std::uint8_t>((x * 3 + y) / 40);
            // A checkerboard of 50-pixel squares, which adds hard edges to the smooth ramps of the
            // other two channels.
            page.At(x, y, 2) = static_cast<std::uint8_t>(((x / 50 + y / 50) % 2) ? 220 : 40);
        }
    return zqsupport::WriteJpeg(path, page, zqsupport::JpegOptions().Quality(80)) ? path : std::string();
}

std::string MakeBilevelPage() {
    const std::string path = TheScratch().Path() + "/bilevel.tif";
    zqsupport::TiffPage page = zqsupport::OneBitTiffPage(kWidth, kHeight, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3);
    page.fillOrder = FILLORDER_MSB2LSB;
    // Zero option bits mean plain one-dimensional Group 3 coding with no fill bits before the
    // end-of-line codes.
    page.group3Options = 0;
    unsigned seed = 12345;
    // The seed is captured by reference so that the noise runs on from row to row. Its fixed start
    // gives the same page each time, as long as the rows are asked for in the same order.
    page.rows = [&seed](std::uint32_t rowIndex, std::uint8_t* row) {
        const int y = static_cast<int>(rowIndex);
        // The row must start clear because the pixels below are only ever OR-ed in. It is (2480 +
        // 7) / 8 = 310 bytes long.
        std::fill(row, row + (kWidth + 7) / 8, std::uint8_t{0});
        if (y % 60 < 40 && y > 300 && y < kHeight - 300)
            for (int x = 250; x < kWidth - 300; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Words are 90 pixels wide with gaps of 30, and about three in four pixels within
                // a word are dark. Pixel 250 lies in byte 31 under mask 0x80 >> 2 = 0x20, the
                // highest bit being the leftmost pixel as the fill order above says.
                if (((x / 30) % 4) != 3 && ((seed >> 16) & 3) != 0) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
    };
    return zqsupport::WriteTiff(path, {page}) ? path : std::string();
}

// The first call makes both files, whichever kind it asks for. Callers fetch the path ahead of
// their timed loop, so this work is not measured.
const std::string& PageFileOf(int kind) {
    static const std::string colour = MakeColourPage();
    static const std::string bilevel = MakeBilevelPage();
    return kind == ZQIMGPDF_KIND_JPEG ? colour : bilevel;
}

void BM_WriteDocument(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string& page = PageFileOf(kind);
    const std::string output = TheScratch().Path() + "/out.pdf";
    // The size and kind given here must describe the page file that is passed with it.
    const PdfPageRecord record{kind, kWidth, kHeight, 300, 300};
    for (auto _ : state) {
        // The order is open, setup, pages, close, and each iteration goes through all of it, so
        // every document is written from scratch.
        if (!ZqImgPdfOpenOverWrite(output.c_str(), 1) || !ZqImgPdfSetup(ZQIMGPDF_SETUP_A4, "")) {
            state.SkipWithError("open failed");
            break;
        }
        for (int i = 0; i < kPages; ++i)
            if (!ZqImgPdfFileWrite(page.c_str(), &record)) state.SkipWithError("page failed");
        if (!ZqImgPdfClose()) state.SkipWithError("close failed");
    }
    // Counts the bytes of the page files read, not of the PDF written. BM_CopyPages uses the same
    // formula, so the two throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * kPages * static_cast<std::int64_t>(std::filesystem::file_size(page)));
}
BENCHMARK(BM_WriteDocument)->Arg(ZQIMGPDF_KIND_JPEG)->Arg(ZQIMGPDF_KIND_CCITT)->Unit(benchmark::kMillisecond);

// The floor: read each page file whole and append it to one output file.
void BM_CopyPages(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string& page = PageFileOf(kind);
    const std::string output = TheScratch().Path() + "/copy.bin";
    for (auto _ : state) {
        // Declared inside the loop so that its destructor flushes and closes the file within the
        // measured time, as ZqImgPdfClose does for the writer.
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < kPages; ++i) {
            // Reopened for each page, since the writer too is handed a path for each page.
            std::ifstream in(page, std::ios::binary);
            out << in.rdbuf();
        }
    }
    state.SetBytesProcessed(state.iterations() * kPages * static_cast<std::int64_t>(std::filesystem::file_size(page)));
}
BENCHMARK(BM_CopyPages)->Arg(ZQIMGPDF_KIND_JPEG)->Arg(ZQIMGPDF_KIND_CCITT)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!TheScratch().Made()) return 1;
    benchsupport::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Indexed by the kind value, so the labels must stand at the positions of the two constants;
    // position 0 is a filler.
    const char* kinds[] = {"", "JPEG pages: writer / plain copy", "CCITT pages: writer / plain copy"};
    for (int kind : {ZQIMGPDF_KIND_JPEG, ZQIMGPDF_KIND_CCITT}) {
        // The names follow the benchmark library's pattern of function name, slash and argument. A
        // ratio of 1 would mean that writing the PDF costs no more than copying its pages.
        benchsupport::PrintRatio(reporter, kinds[kind], ("BM_WriteDocument/" + std::to_string(kind)).c_str(),
                                 ("BM_CopyPages/" + std::to_string(kind)).c_str(), 34);
    }
    return 0;
}
