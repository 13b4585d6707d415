// The toolkit's whole layers against the bare libraries on an A4 300 dpi colour page
// (2480 x 3508): loading a JPEG file through L_LoadFile + L_ChangeToDIB against reading the
// file and decoding it with libjpeg-turbo, and saving it through L_SaveFile as JPEG, PNG and
// Group 4 TIFF against libjpeg-turbo, libpng (at the codec's settings) and libtiff writing
// the same file. After the runs the ratios (toolkit time / bare time) are printed.
#include "support/ratio_reporter.h"
#include "ltkit/status.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "file/codecs/png_codec.h"
#include "file/file_api.h"
#include "gdi_test_images.h"
#include "jpeg_file.h"
#include "png_file.h"
#include "tiff_file.h"
#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "ltkit.h"

namespace {

// Draws one synthetic page on first use and keeps it for the whole process as packed BGR rows, as
// colour and bilevel toolkit records, and as a JPEG file. Each operation has a pair of benchmarks,
// bare and toolkit, that work from this same page, so their times can be divided. Both load
// benchmarks read the JPEG that the page's constructor saved, and the save benchmarks write
// temporary files that they remove after their loops. Results travel by benchmark name through the
// reporter to main, which prints one ratio per pair.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kJpegQuality = 75;  // what quality factor 0 gives

std::string TempPath(const char* name) {
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // files.
    return std::string(P_tmpdir) + "/toolkit_layers_bench_" + std::to_string(getpid()) + "_" + name;
}

// Widens char by char without decoding, so the path has to be plain ASCII.
WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

// A scanned colour page (paper with noise, text lines, a shaded picture) as a packed DIB,
// and the same page in the toolkit's bitmap records at 24 and 1 bits.
struct Page {
    // Declared before bgr because members are initialised in declaration order and the constructor
    // sizes bgr with it. Rows are rounded up to 4 bytes as a DIB needs; here 2480 * 3 = 7440
    // already is a multiple.
    std::size_t stride = (std::size_t(kWidth) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> bgr;  // top row first
    BitmapRecord colour{};
    BitmapRecord bilevel{};
    std::vector<std::uint8_t> bits1;  // the bilevel page, top first, 1 = white
    // (2480 + 31) / 32 = 78 words, so 312 bytes per row, of which the pixels fill 310.
    std::size_t stride1 = (std::size_t(kWidth) + 31) / 32 * 4;
    std::string jpegPath = TempPath("page.jpg");

    Page() : bgr(stride * kHeight) {
        std::uint32_t noise = 12345;
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = bgr.data() + std::size_t(y) * stride;
            for (int x = 0; x < kWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                // The top three bits give 0 to 7, so the noise runs from -3 to 4. The fixed seed
                // makes every run draw the same page.
                const int n = int(noise >> 29) - 3;
                int b = 240, g = 244, r = 246;
                // The shaded picture is tested first and ends at row 879, above the first text
                // row. Its channels change slowly: blue, for example, climbs from 69 at x = 201 to
                // 170 at x = 2279.
                if (y > 500 && y < 880 && x > 200 && x < 2280) {
                    b = 60 + x * 120 / kWidth, g = 90 + (y - 500) / 3, r = 200 - x * 100 / kWidth;
                } else if (y > 900 && (y % 60) < 32 && x > 200 && x < 2280 && ((x * 7 + y / 60 * 13) % 23) < 9) {
                    b = g = r = 30;
                }
                row[x * 3] = std::uint8_t(std::clamp(b + n, 0, 255));
                row[x * 3 + 1] = std::uint8_t(std::clamp(g + n, 0, 255));
                row[x * 3 + 2] = std::uint8_t(std::clamp(r + n, 0, 255));
            }
        }
        gdi_test::Dib picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.pixels.resize(bgr.size());
        // bgr is top row first, while RowFromTop finds the matching row in the DIB's own order.
        // Copying whole strides relies on both sides padding rows to 4 bytes.
        for (int y = 0; y < kHeight; ++y) std::memcpy(picture.RowFromTop(y), bgr.data() + std::size_t(y) * stride, stride);
        const std::vector<std::uint8_t> dib = picture.Packed();
        // A 24-bit DIB has no palette, so its pixels start right after the header.
        ltkit::ConvertFromDib(&colour, sizeof colour, reinterpret_cast<const BITMAPINFO*>(dib.data()),
                              dib.data() + sizeof(BITMAPINFOHEADER));
        // Needs the filled colour record, since the 1-bit page is thresholded from it.
        ltkit::ColorResBitmap(&colour, &bilevel, sizeof bilevel, 1, COLORRES_OTSU, nullptr, nullptr, 0, nullptr, nullptr);
        // Rows are read back out of the bilevel record, so the bare libtiff run codes the same
        // pixels as the toolkit run.
        bits1.resize(stride1 * kHeight);
        for (int y = 0; y < kHeight; ++y)
            ltkit::GetBitmapRow(&bilevel, bits1.data() + std::size_t(y) * stride1, y, static_cast<std::uint32_t>(stride1));
        // Saved once here, outside any timing, from the finished colour record; both loaders then
        // decode identical bytes.
        ltkit::SaveFile(Wide(jpegPath).c_str(), &colour, ltkit::FORMAT_JPEG, 24, 0, 0, nullptr, nullptr, nullptr);
    }
    ~Page() {
        ltkit::FreeRecord(&colour);
        ltkit::FreeRecord(&bilevel);
        std::remove(jpegPath.c_str());
    }
};

// The first call does all the drawing and conversion. The benchmarks call it before their timed
// loops, so that cost stays out of the results. The reference is not const because the toolkit's
// save takes a plain record pointer.
Page& ThePage() {
    static Page page;
    return page;
}

// ---------------------------------------------------------------------------------------
// Loading

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    // A file that cannot be opened gives an empty vector, and so does a short read, so a caller
    // never gets a partly filled buffer.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

void BM_LoadJpeg_Bare(benchmark::State& state) {
    const Page& page = ThePage();
    for (auto _ : state) {
        // The file is read inside the loop because the toolkit's load also starts from a path. The
        // buffer must outlive the decoder, as jpeg_mem_src keeps a pointer to it and makes no
        // copy.
        const std::vector<std::uint8_t> file = ReadWhole(page.jpegPath);
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        // Has to stand between jpeg_read_header, which sets the default output colour space, and
        // jpeg_start_decompress, which uses it. This libjpeg-turbo extension gives blue first, the
        // DIB's byte order, with no separate swap.
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        // output_width and output_height are final only after jpeg_start_decompress.
        const std::size_t stride = (std::size_t(info.output_width) * 3 + 3) / 4 * 4;
        std::vector<std::uint8_t> pixels(stride * info.output_height);
        // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and picks
        // the next row.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_LoadJpeg_Toolkit(benchmark::State& state) {
    const WideString path = Wide(ThePage().jpegPath);
    for (auto _ : state) {
        BitmapRecord bitmap{};
        if (ltkit::LoadFile(path.c_str(), &bitmap, sizeof bitmap, 0, ORDER_BGRORGRAY, LOADFILE_ALLOCATE | LOADFILE_STORE,
                            nullptr, nullptr, nullptr, nullptr) != ltkit::LTKIT_SUCCESS) {
            state.SkipWithError("load failed");
            // SkipWithError does not leave a range-based loop on its own, so the break is needed.
            break;
        }
        // The DIB handle and the record are both released within the iteration, so memory does not
        // pile up over many runs. The release is timed, as is the freeing of the vectors in the
        // bare loop.
        HGLOBAL dib = ltkit::ChangeToDib(&bitmap, 0);
        benchmark::DoNotOptimize(dib);
        GlobalFree(dib);
        ltkit::FreeRecord(&bitmap);
    }
}

// ---------------------------------------------------------------------------------------
// Saving

void BM_SaveJpeg_Bare(benchmark::State& state) {
    const Page& page = ThePage();
    const std::string path = TempPath("bare.jpg");
    zqsupport::JpegOptions options;
    options.input = JCS_EXT_BGR;
    options.quality = kJpegQuality;
    for (auto _ : state) {
        // Opening and closing the file are timed because the toolkit's save is given only a path.
        FILE* file = std::fopen(path.c_str(), "wb");
        zqsupport::WriteJpeg(file, zqsupport::RasterView{page.bgr.data(), kWidth, kHeight, 3, page.stride}, options);
        std::fclose(file);
    }
    std::remove(path.c_str());
}

void BM_SavePng_Bare(benchmark::State& state) {
    const Page& page = ThePage();
    const std::string path = TempPath("bare.png");
    zqsupport::PngOptions options;
    // Level and filters come from the codec's own constants, so a change there reaches both sides
    // and the ratio keeps comparing equal compression work.
    options.compressionLevel = ltkit::kPngZlibLevel;
    options.filters = ltkit::kPngFilters;
    options.bgr = true;
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        zqsupport::WritePng(file, zqsupport::RasterView{page.bgr.data(), kWidth, kHeight, 3, page.stride}, options);
        std::fclose(file);
    }
    std::remove(path.c_str());
}

void BM_SaveG4_Bare(benchmark::State& state) {
    const Page& page = ThePage();
    const std::string path = TempPath("bare.tif");
    zqsupport::TiffPage tiff = zqsupport::OneBitTiffPage(kWidth, kHeight, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    tiff.rows = [&page](std::uint32_t y, std::uint8_t* row) {
        const std::uint8_t* src = page.bits1.data() + std::size_t(y) * page.stride1;
        // bits1 has 1 for white while MINISWHITE wants 1 for black, hence the inversion. It covers
        // (2480 + 7) / 8 = 310 bytes and leaves out the two padding bytes; the width is a multiple
        // of 8, so no stray bits get inverted.
        for (int i = 0; i < (kWidth + 7) / 8; ++i) row[i] = static_cast<std::uint8_t>(~src[i]);  // 1 = black
    };
    for (auto _ : state) zqsupport::WriteTiff(path, {tiff});
    std::remove(path.c_str());
}

// Shared timed loop of the toolkit saves. Each iteration writes the same path again, and a failed
// save ends the run with an error.
void SaveThroughToolkit(benchmark::State& state, BitmapRecord* bitmap, int format, const char* name) {
    const std::string path = TempPath(name);
    const WideString wide = Wide(path);
    for (auto _ : state) {
        if (ltkit::SaveFile(wide.c_str(), bitmap, format, 0, 0, 0, nullptr, nullptr, nullptr) != ltkit::LTKIT_SUCCESS) {
            state.SkipWithError("save failed");
            break;
        }
    }
    std::remove(path.c_str());
}

void BM_SaveJpeg_Toolkit(benchmark::State& state) {
    SaveThroughToolkit(state, &ThePage().colour, ltkit::FORMAT_JPEG, "toolkit.jpg");
}
void BM_SavePng_Toolkit(benchmark::State& state) {
    SaveThroughToolkit(state, &ThePage().colour, ltkit::FORMAT_PNG, "toolkit.png");
}
void BM_SaveG4_Toolkit(benchmark::State& state) {
    SaveThroughToolkit(state, &ThePage().bilevel, ltkit::FORMAT_TIFF_COMPRESSED, "toolkit.tif");
}

BENCHMARK(BM_LoadJpeg_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg_Toolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg_Toolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng_Toolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveG4_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveG4_Toolkit)->Unit(benchmark::kMillisecond);


}  // namespace

using benchsupport::PrintRatio;
using benchsupport::RecordingReporter;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (time through the toolkit / time of the bare library), A4 300 dpi colour page:\n");
    // The names must match the functions registered with BENCHMARK exactly; renaming one means
    // changing it here too.
    PrintRatio(reporter, "load JPEG: L_LoadFile + L_ChangeToDIB / libjpeg-turbo", "BM_LoadJpeg_Toolkit",
               "BM_LoadJpeg_Bare");
    PrintRatio(reporter, "save JPEG: L_SaveFile / libjpeg-turbo", "BM_SaveJpeg_Toolkit", "BM_SaveJpeg_Bare");
    PrintRatio(reporter, "save PNG: L_SaveFile / libpng (same settings)", "BM_SavePng_Toolkit", "BM_SavePng_Bare");
    PrintRatio(reporter, "save G4 TIFF: L_SaveFile / libtiff", "BM_SaveG4_Toolkit", "BM_SaveG4_Bare");
    benchmark::Shutdown();
    return 0;
}
