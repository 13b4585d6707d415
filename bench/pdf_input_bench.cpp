// PDF input against poppler's pdfimages on a scanner-style PDF of 500 JPEG pages (gray,
// 1700 x 2200, as a 200 dpi letter scan): the information of page 500, and walking all
// pages, by the library's reader and loaders and by pdfimages in the same run. After the
// runs the ratios (library time / pdfimages time) are printed.
//
// - info: GetImageInfoEx for page 500 (the reader counts the pages, then finds the image)
//   against "pdfimages -list -f 500 -l 500".
// - extract: ExtractPdfPageImage of every page with the page count known, as the page walk
//   does it, against "pdfimages -all" writing every page's JPEG.
// - walk: OpenPageFile and LoadPage of every page, decoding each into a DIB through the
//   toolkit (needs the modules in the output folder), against "pdfimages -all".
// - toolkit info / load: the same document as PDF 1.7, which the library's reader refuses
//   and the toolkit's PDF format (qpdf) reads: GetImageInfoEx of page 500 against
//   "pdfimages -list -f 500 -l 500", and OpenPageFile + LoadPage(500) (decoding into a DIB)
//   against "pdfimages -f 500 -l 500" (decoding into a PGM file).
#include "support/ratio_reporter.h"
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "frame/img_fcnv.h"
#include "pdf/pdf_reader.h"
#include "outside_shell.h"
#include "scanner_pdf.h"
#include "scratch_folder.h"
#include "settled_file.h"

namespace {

constexpr int kPages = 500;
constexpr int kWidth = 1700;
constexpr int kHeight = 2200;

// A page as a scanner sees a letter: white paper with dark lines of text.
zqsupport::Raster TextPage() {
    zqsupport::Raster page{kWidth, kHeight, 1, std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight, 250)};
    for (int y = 200; y + 30 < kHeight - 200; y += 60) {
        for (int x = 200; x < kWidth - 200; ++x) {
            // Words of varying length separated by gaps.
            if ((x / 23 + y / 60) % 7 == 0) continue;
            for (int dy = 4; dy < 26; ++dy) page.samples[std::size_t(y + dy) * kWidth + x] = 20;
        }
    }
    return page;
}

// Removes the files of `folder` whose names start with `prefix` (a peer's outputs).
void RemoveFiles(const std::string& folder, const std::string& prefix) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ignored);
    }
}

struct Fixture {
    zqsupport::ScratchFolder scratch{"zqpdf-bench"};
    std::string folder = scratch.Path();
    std::string pdf;
    WideString widePdf;
    std::string pdf17;  // the same pages as PDF 1.7: read by the toolkit
    WideString widePdf17;
    bool pdfimages = false;

    Fixture() {
        // The reader's temporary files go to a folder of the benchmark's own.
        ::setenv("TMPDIR", folder.c_str(), 1);
        pdf = folder + "/scan500.pdf";
        std::vector<zqsupport::PdfPage> pages;
        const zqsupport::PdfPage first = zqsupport::JpegPage(TextPage(), 75);
        pages.assign(kPages, first);
        zqsupport::WriteFileBytes(pdf, zqsupport::BuildScannerPdf(pages));
        zqsupport::PdfLayout v17;
        v17.header = "%PDF-1.7";
        pdf17 = folder + "/scan500-v17.pdf";
        zqsupport::WriteFileBytes(pdf17, zqsupport::BuildScannerPdf(pages, v17));
        widePdf17 = zqsupport::Wide(pdf17);
        // The page index takes a file a moment after its last change.
        zqsupport::WaitUntilSettled(pdf);
        zqsupport::WaitUntilSettled(pdf17);
        std::printf("%d pages of %zu bytes each\n", kPages, first.data.size());
        widePdf = zqsupport::Wide(pdf);
        pdfimages = zqsupport::HaveNativeTool("pdfimages");
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_Info_Page500_Library(benchmark::State& state) {
    zq::CImgFcnv object;  // a PDF is described without the toolkit
    for (auto _ : state) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        std::int16_t bits = 0;
        std::int32_t pages = 0;
        const FcnvResult r = object.GetImageInfoEx(Shared().widePdf.c_str(), &w, &h, &bits, &pages, kPages);
        if (r != FCNV_OK || pages != kPages) state.SkipWithError("GetImageInfoEx failed");
        benchmark::DoNotOptimize(w);
    }
}

// Times the machine's pdfimages with `arguments` (paths already quoted); the images it
// writes start with `written`, removed afterwards.
void TimePdfimages(benchmark::State& state, const std::string& arguments, const std::string& written = {}) {
    if (!Shared().pdfimages) {
        state.SkipWithError("pdfimages is not installed");
        return;
    }
    const std::string command = "pdfimages " + arguments + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (zqsupport::RunShell(command).status != 0) state.SkipWithError("pdfimages failed");
    }
    if (!written.empty()) RemoveFiles(Shared().folder, written);
}

void BM_Info_Page500_Pdfimages(benchmark::State& state) {
    TimePdfimages(state, "-list -f 500 -l 500 " + zqsupport::ShellQuotePath(Shared().pdf));
}

void BM_ExtractAll_Library(benchmark::State& state) {
    for (auto _ : state) {
        for (int page = 1; page <= kPages; ++page) {
            std::int32_t w = 0;
            std::int32_t h = 0;
            std::int16_t bits = 0;
            std::int32_t count = kPages;
            zq::PdfImageQuery query{Shared().widePdf.c_str(), &w, &h, &bits, page, &count};
            zq::CPdfReader reader;
            zq::PathBuffer image;
            if (reader.ExtractPdfPageImage(&query, image) != FCNV_OK) {
                state.SkipWithError("extraction failed");
                break;
            }
        }
    }
}

void BM_ExtractAll_Pdfimages(benchmark::State& state) {
    TimePdfimages(state,
                  "-all " + zqsupport::ShellQuotePath(Shared().pdf) + " " +
                      zqsupport::ShellQuotePath(Shared().folder + "/img"),
                  "img-");
}

void BM_WalkAll_Library(benchmark::State& state) {
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) {
        state.SkipWithError("the toolkit and PDF-writer modules are not in the output folder");
        return;
    }
    std::vector<std::uint8_t> buffer(std::size_t(kWidth) * kHeight + 64 * 1024);
    const auto size = static_cast<std::uint32_t>(buffer.size());
    for (auto _ : state) {
        if (object->OpenPageFile(Shared().widePdf.c_str(), buffer.data(), size) != FCNV_OK) {
            state.SkipWithError("OpenPageFile failed");
            break;
        }
        for (int page = 2; page <= kPages; ++page) {
            if (object->LoadPage(page, buffer.data(), size) != FCNV_OK) {
                state.SkipWithError("LoadPage failed");
                break;
            }
        }
        object->ClosePageFile();
    }
    object->Release();
}

void BM_ToolkitInfo_Page500_Library(benchmark::State& state) {
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) {
        state.SkipWithError("the toolkit and PDF-writer modules are not in the output folder");
        return;
    }
    for (auto _ : state) {
        std::int32_t w = 0, h = 0, pages = 0;
        std::int16_t bits = 0;
        const FcnvResult r = object->GetImageInfoEx(Shared().widePdf17.c_str(), &w, &h, &bits, &pages, kPages);
        if (r != FCNV_OK || pages != kPages) state.SkipWithError("GetImageInfoEx failed");
        benchmark::DoNotOptimize(w);
    }
    object->Release();
}

void BM_ToolkitLoad_Page500_Library(benchmark::State& state) {
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) {
        state.SkipWithError("the toolkit and PDF-writer modules are not in the output folder");
        return;
    }
    std::vector<std::uint8_t> buffer(std::size_t(kWidth) * kHeight + 64 * 1024);
    const auto size = static_cast<std::uint32_t>(buffer.size());
    for (auto _ : state) {
        if (object->OpenPageFile(Shared().widePdf17.c_str(), buffer.data(), size) != FCNV_OK ||
            object->LoadPage(kPages, buffer.data(), size) != FCNV_OK) {
            state.SkipWithError("OpenPageFile or LoadPage failed");
            break;
        }
        object->ClosePageFile();
    }
    object->Release();
}

void BM_Load_Page500_Pdfimages(benchmark::State& state) {
    TimePdfimages(state,
                  "-f 500 -l 500 " + zqsupport::ShellQuotePath(Shared().pdf17) + " " +
                      zqsupport::ShellQuotePath(Shared().folder + "/p500"),
                  "p500-");
}

BENCHMARK(BM_Info_Page500_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Info_Page500_Pdfimages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractAll_Library)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExtractAll_Pdfimages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkAll_Library)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ToolkitInfo_Page500_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitLoad_Page500_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Page500_Pdfimages)->Unit(benchmark::kMillisecond);


}  // namespace

using benchsupport::PrintRatio;
using benchsupport::RecordingReporter;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Shared();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (library time / pdfimages time), %d-page scanner PDF:\n", kPages);
    PrintRatio(reporter, "page 500 info: GetImageInfoEx / pdfimages -list", "BM_Info_Page500_Library",
               "BM_Info_Page500_Pdfimages");
    PrintRatio(reporter, "all pages: ExtractPdfPageImage / pdfimages -all", "BM_ExtractAll_Library/iterations:3",
               "BM_ExtractAll_Pdfimages/iterations:3");
    PrintRatio(reporter, "all pages: OpenPageFile + LoadPage (decoding) / pdfimages -all",
               "BM_WalkAll_Library/iterations:1", "BM_ExtractAll_Pdfimages/iterations:3");
    PrintRatio(reporter, "PDF 1.7, page 500 info (toolkit) / pdfimages -list", "BM_ToolkitInfo_Page500_Library",
               "BM_Info_Page500_Pdfimages");
    PrintRatio(reporter, "PDF 1.7, page 500 load (toolkit) / pdfimages", "BM_ToolkitLoad_Page500_Library",
               "BM_Load_Page500_Pdfimages");
    benchmark::Shutdown();
    return 0;
}
