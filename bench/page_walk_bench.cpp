// Page walks of long files: the time per page of splitting, and of walking page by page,
// 1 000- and 10 000-page TIFF files and PDFs, by the library and by a peer in the same run.
// A walk that stays linear costs about as much per page at 10 000 pages as at 1 000; the
// ratio of the two is printed at the end, with the ratios against the peers.
//
// - TIFF (64 x 64 bilevel G4 pages): SplitToBmpFiles against libtiff's tiffsplit, and
//   OpenPageFile + LoadPage of every page.
// - PDF (16 x 16 gray JPEG pages, scanner layout): ExtractPdfPageImage of every page with
//   the page count known (the reader's part of a page walk) against poppler's
//   "pdfimages -all", and OpenPageFile + LoadPage of every page.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "pdf/pdf_reader.h"
#include "outside_shell.h"
#include "scanner_pdf.h"
#include "scratch_folder.h"
#include "settled_file.h"
#include "support/ratio_reporter.h"
#include "tiff_file.h"

namespace {

// Makes one TIFF and one PDF for each page count, then times the library and the native tools on
// them. Shared builds the files once, and main calls it ahead of the runs so that building them is
// not timed. Each benchmark takes its page count from the argument, does a whole split, walk or
// extraction as a single iteration, and reports a missing module or tool as a skipped run. The
// reporter keeps the time of each successful run under the run's name. main looks those names up,
// divides by the page count and prints growth and ratios, leaving out lines that lack a time.
constexpr int kSide = 64;

// Collects descriptions of the pages first and writes them in one call, so pixel rows are produced
// only when WriteTiff asks for them.
void WriteLongTiff(const std::string& path, int pages) {
    std::vector<zqsupport::TiffPage> tiffPages;
    for (int p = 0; p < pages; ++p) {
        zqsupport::TiffPage page = zqsupport::OneBitTiffPage(kSide, kSide, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
        page.subfilePage = true;
        // The page number is captured by value because the function runs inside WriteTiff, after
        // the loop and its variable are gone.
        page.rows = [p](std::uint32_t y, std::uint8_t* row) {
            // A byte has its left four pixels set when y + p + i divides by 3. In row 0 of page 0
            // these are bytes 0, 3 and 6; on page 1 they are bytes 2 and 5. The pattern moves with
            // the page and repeats after three pages.
            for (int i = 0; i < kSide / 8; ++i) row[i] = static_cast<std::uint8_t>((int(y) + p + i) % 3 ? 0 : 0xF0);
        };
        tiffPages.push_back(std::move(page));
    }
    zqsupport::WriteTiff(path, tiffPages);
}

// An empty folder at `path`, whatever was there.
void RecreateFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directory(path, ignored);
}

struct Fixture {
    zqsupport::ScratchFolder scratch{"zqpdf-bench"};
    std::string folder = scratch.Path();
    std::map<int, std::string> tiffs;
    std::map<int, std::string> pdfs;
    bool tiffsplit = false;
    bool pdfimages = false;

    Fixture() {
        // The reader's temporary files go to a folder of the benchmark's own.
        ::setenv("TMPDIR", folder.c_str(), 1);
        const zqsupport::PdfPage page = zqsupport::JpegPage(zqsupport::GrayPattern(16, 16, 1), 75);
        for (int pages : {1000, 10000}) {
            tiffs[pages] = folder + "/long" + std::to_string(pages) + ".tif";
            WriteLongTiff(tiffs[pages], pages);
            pdfs[pages] = folder + "/long" + std::to_string(pages) + ".pdf";
            zqsupport::WriteFileBytes(pdfs[pages], zqsupport::BuildScannerPdf(std::vector<zqsupport::PdfPage>(pages, page)));
        }
        // The page indexes take a file a moment after its last change.
        for (const auto& files : {tiffs, pdfs}) {
            for (const auto& [pages, path] : files) zqsupport::WaitUntilSettled(path);
        }
        tiffsplit = zqsupport::HaveNativeTool("tiffsplit");
        pdfimages = zqsupport::HaveNativeTool("pdfimages");
    }
};

// The fixture is built by the first call and lives until the program exits, so the paths stay
// valid for all runs.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// On null the run is already marked as failed and the caller just returns. Otherwise the caller
// owns the object and must call Release on it.
IImgFcnv* Library(benchmark::State& state) {
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) state.SkipWithError("the toolkit and PDF-writer modules are not in the output folder");
    return object;
}

void PerPage(benchmark::State& state, int pages) { state.counters["pages"] = pages; }

// Emptying the output folder is kept out of the time by the pause, so only the split itself is
// measured, and it starts with no files from an earlier run.
void TiffSplit(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    IImgFcnv* object = Library(state);
    if (object == nullptr) return;
    const std::string out = Shared().folder + "/split";
    const WideString input = zqsupport::Wide(Shared().tiffs[pages]);
    const WideString folder = zqsupport::Wide(out);
    for (auto _ : state) {
        state.PauseTiming();
        RecreateFolder(out);
        state.ResumeTiming();
        std::int32_t count = 0;
        // The page count is checked as well as the result, since a split that stopped early would
        // otherwise pass for a fast one.
        if (object->SplitToBmpFiles(input.c_str(), folder.c_str(), &count, nullptr, 0) != FCNV_OK || count != pages)
            state.SkipWithError("SplitToBmpFiles failed");
    }
    object->Release();
    PerPage(state, pages);
}

// The time includes starting a shell and the tool. That cost is fixed, so it weighs more per page
// at 1 000 pages than at 10 000.
void TiffSplitPeer(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    if (!Shared().tiffsplit) {
        state.SkipWithError("tiffsplit is not installed (libtiff-tools)");
        return;
    }
    const std::string out = Shared().folder + "/tiffsplit";
    for (auto _ : state) {
        state.PauseTiming();
        RecreateFolder(out);
        state.ResumeTiming();
        if (std::system(("tiffsplit '" + Shared().tiffs[pages] + "' '" + out + "/p' >/dev/null 2>&1").c_str()) != 0)
            state.SkipWithError("tiffsplit failed");
    }
    PerPage(state, pages);
}

// Shared by the TIFF and PDF walks, which differ only in the path. One object serves the whole run
// and is released after the loop.
void WalkPages(benchmark::State& state, const std::string& path, int pages) {
    IImgFcnv* object = Library(state);
    if (object == nullptr) return;
    const WideString wide = zqsupport::Wide(path);
    // 64 KB leaves ample room for these small pages: 64 x 64 pixels even at 24 bits take 12 288
    // bytes.
    std::vector<std::uint8_t> buffer(64 * 1024);
    const auto size = static_cast<std::uint32_t>(buffer.size());
    for (auto _ : state) {
        if (object->OpenPageFile(wide.c_str(), buffer.data(), size) != FCNV_OK) {
            state.SkipWithError("OpenPageFile failed");
            break;
        }
        // Starts at 2 because OpenPageFile has already been given the buffer for the first page.
        for (int page = 2; page <= pages; ++page) {
            if (object->LoadPage(page, buffer.data(), size) != FCNV_OK) {
                state.SkipWithError("LoadPage failed");
                // Leaves only the page loop, so ClosePageFile below still runs for the file that
                // was opened.
                break;
            }
        }
        object->ClosePageFile();
    }
    object->Release();
    PerPage(state, pages);
}

void TiffWalk(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    WalkPages(state, Shared().tiffs[pages], pages);
}

void PdfWalk(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    WalkPages(state, Shared().pdfs[pages], pages);
}

// Uses the reader class directly and not the library object, so this run does not depend on the
// toolkit modules.
void PdfExtract(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const WideString wide = zqsupport::Wide(Shared().pdfs[pages]);
    for (auto _ : state) {
        for (int page = 1; page <= pages; ++page) {
            std::int32_t w = 0;
            std::int32_t h = 0;
            std::int16_t bits = 0;
            // Set afresh for each page because the query holds a pointer to it; the known page
            // count goes in through this variable.
            std::int32_t count = pages;
            zq::PdfImageQuery query{wide.c_str(), &w, &h, &bits, page, &count};
            // A new reader and path buffer for each page, so nothing held in them carries over and
            // the cost of setting them up is part of the time per page.
            zq::CPdfReader reader;
            zq::PathBuffer image;
            if (reader.ExtractPdfPageImage(&query, image) != FCNV_OK) {
                state.SkipWithError("ExtractPdfPageImage failed");
                break;
            }
        }
    }
    PerPage(state, pages);
}

// As with tiffsplit, the folder is emptied outside the time and the process start is inside it.
void PdfExtractPeer(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    if (!Shared().pdfimages) {
        state.SkipWithError("pdfimages is not installed (poppler-utils)");
        return;
    }
    const std::string out = Shared().folder + "/pdfimages";
    for (auto _ : state) {
        state.PauseTiming();
        RecreateFolder(out);
        state.ResumeTiming();
        if (std::system(("pdfimages -all '" + Shared().pdfs[pages] + "' '" + out + "/p' >/dev/null 2>&1").c_str()) != 0)
            state.SkipWithError("pdfimages failed");
    }
    PerPage(state, pages);
}

// The fixed iteration count adds "/iterations:1" to the run's name, which MsPerPage relies on. The
// unit matters too: the recorded time is in the unit set here, and the report prints it as
// milliseconds.
BENCHMARK(TiffSplit)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffSplitPeer)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffWalk)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfExtract)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfExtractPeer)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfWalk)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Time per page of a run, in milliseconds; negative when the run is missing.
double MsPerPage(const benchsupport::RecordingReporter& r, const std::string& name, int pages) {
    // Builds the name as the benchmark library does, for example "TiffSplit/1000/iterations:1".
    // Changing Arg or Iterations above without this line makes the lookup miss.
    const auto found = r.times.find(name + "/" + std::to_string(pages) + "/iterations:1");
    // A run of 500 ms over 1 000 pages gives 0.5.
    return found == r.times.end() ? -1 : found->second / pages;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Builds the files now; otherwise the first benchmark to ask for them would do it.
    Shared();
    benchsupport::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nms per page at 1 000 and 10 000 pages; growth = 10 000-page / 1 000-page (goal at most 1.5)\n");
    for (const char* name : {"TiffSplit", "TiffSplitPeer", "TiffWalk", "PdfExtract", "PdfExtractPeer", "PdfWalk"}) {
        const double small = MsPerPage(reporter, name, 1000);
        const double large = MsPerPage(reporter, name, 10000);
        // A missing run gives -1, so a benchmark that was filtered out, skipped or failed at
        // either size gets no line, and the division below has a positive divisor.
        if (small <= 0 || large <= 0) continue;
        // With 0.02 ms at 1 000 pages and 0.03 ms at 10 000 the growth is 1.50, just within the
        // goal.
        std::printf("%-16s %9.4f %9.4f   growth %5.2f\n", name, small, large, large / small);
    }
    std::printf("\nours / peer per page at 10 000 pages\n");
    // Below 1 the library took less time per page than the peer. The line is left out when either
    // side has no time.
    const auto ratio = [&](const char* label, const char* ours, const char* peer) {
        const double a = MsPerPage(reporter, ours, 10000);
        const double b = MsPerPage(reporter, peer, 10000);
        if (a > 0 && b > 0) std::printf("%-44s %7.3f\n", label, a / b);
    };
    ratio("TIFF split: SplitToBmpFiles / tiffsplit", "TiffSplit", "TiffSplitPeer");
    ratio("PDF pages: ExtractPdfPageImage / pdfimages", "PdfExtract", "PdfExtractPeer");
    benchmark::Shutdown();
    return 0;
}
