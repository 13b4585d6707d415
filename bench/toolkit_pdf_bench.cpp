// Long PDFs read by the toolkit's PDF format (qpdf): a split of a 100- and a 1 000-page
// document, and loads of page 1 and page 1 000 of the long one, by the library in the same
// run (in this process, and by fcnv in a process of its own each time). A document parsed once per file
// version costs about as much per page at 1 000 pages as at 100, and its last page about as much as its
// first; both ratios are printed.
//
// The pages are 64 x 64 bilevel Group 4 images, written as PDF 1.7 (which the library's own
// reader leaves to the toolkit) and made a cross-reference-stream PDF by qpdf where the
// qpdf program is installed, as most PDF producers write them now.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "outside_shell.h"
#include "scanner_pdf.h"
#include "scratch_folder.h"
#include "settled_file.h"
#include "support/ratio_reporter.h"

namespace {

constexpr int kShort = 100;
constexpr int kLong = 1000;
constexpr int kSide = 64;

struct Fixture {
    zqsupport::ScratchFolder scratch{"zqpdf-toolkit-bench"};
    std::string folder = scratch.Path();
    std::string shortPdf;
    std::string longPdf;
    bool streams = false;  // made cross-reference streams by qpdf

    std::string Make(int pages) {
        std::vector<zqsupport::PdfPage> list;
        for (int p = 0; p < pages; ++p) {
            zqsupport::PdfPage page =
                zqsupport::CcittPage(zqsupport::BilevelPattern(kSide, kSide, p % 7), folder + "/page.tif");
            list.push_back(std::move(page));
        }
        zqsupport::PdfLayout layout;
        layout.header = "%PDF-1.7";
        const std::string plain = folder + "/plain" + std::to_string(pages) + ".pdf";
        zqsupport::WriteFileBytes(plain, zqsupport::BuildScannerPdf(list, layout));
        const std::string path = folder + "/long" + std::to_string(pages) + ".pdf";
        streams = zqsupport::HaveNativeTool("qpdf") &&
                  zqsupport::RunShell("qpdf --object-streams=generate " + zqsupport::ShellQuotePath(plain) +
                                      " " + zqsupport::ShellQuotePath(path) + " >/dev/null 2>&1")
                          .status == 0;
        if (!streams)
            std::filesystem::copy_file(plain, path, std::filesystem::copy_options::overwrite_existing);
        // A file version is kept a moment after its last change.
        zqsupport::WaitUntilSettled(path);
        return path;
    }

    Fixture() {
        ::setenv("TMPDIR", folder.c_str(), 1);
        shortPdf = Make(kShort);
        longPdf = Make(kLong);
        std::printf("%d- and %d-page PDF 1.7 of %d x %d Group 4 pages%s\n", kShort, kLong, kSide, kSide,
                    streams ? ", cross-reference streams (qpdf)" : "");
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void Split(benchmark::State& state, const std::string& pdf, int pages) {
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) {
        state.SkipWithError("the toolkit and PDF-writer modules are not in the output folder");
        return;
    }
    const std::string out = Shared().folder + "/split";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        std::filesystem::create_directory(out, ignored);
        state.ResumeTiming();
        std::int32_t count = 0;
        if (object->SplitToBmpFiles(zqsupport::Wide(pdf).c_str(), zqsupport::Wide(out).c_str(), &count,
                                    nullptr, 0) != FCNV_OK ||
            count != pages) {
            state.SkipWithError("SplitToBmpFiles failed");
            break;
        }
    }
    object->Release();
}

void BM_Split_100(benchmark::State& state) { Split(state, Shared().shortPdf, kShort); }
void BM_Split_1000(benchmark::State& state) { Split(state, Shared().longPdf, kLong); }

// OpenPageFile (the information and page 1), then LoadPage of the page unless it is 1.
void LoadPage(benchmark::State& state, int page) {
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) {
        state.SkipWithError("the toolkit and PDF-writer modules are not in the output folder");
        return;
    }
    std::vector<std::uint8_t> buffer(std::size_t(kSide) * kSide + 64 * 1024);
    const auto size = static_cast<std::uint32_t>(buffer.size());
    const WideString pdf = zqsupport::Wide(Shared().longPdf);
    for (auto _ : state) {
        if (object->OpenPageFile(pdf.c_str(), buffer.data(), size) != FCNV_OK ||
            (page > 1 && object->LoadPage(page, buffer.data(), size) != FCNV_OK)) {
            state.SkipWithError("OpenPageFile or LoadPage failed");
            break;
        }
        object->ClosePageFile();
    }
    object->Release();
}

void BM_LoadPage_1(benchmark::State& state) { LoadPage(state, 1); }
void BM_LoadPage_1000(benchmark::State& state) { LoadPage(state, kLong); }

// `fcnv load --page N` of the output folder: a process of its own, which parses the document
// once.
void FcnvLoad(benchmark::State& state, int page) {
    const std::string fcnv = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/fcnv";
    const std::string command = zqsupport::ShellQuotePath(fcnv) + " load --page " + std::to_string(page) +
                                " " + zqsupport::ShellQuotePath(Shared().longPdf) + " -o " +
                                zqsupport::ShellQuotePath(Shared().folder + "/page.bmp") + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (zqsupport::RunShell(command).status != 0) {
            state.SkipWithError("fcnv load failed");
            break;
        }
    }
}

void BM_FcnvLoad_Page1(benchmark::State& state) { FcnvLoad(state, 1); }
void BM_FcnvLoad_Page1000(benchmark::State& state) { FcnvLoad(state, kLong); }

BENCHMARK(BM_Split_100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPage_1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPage_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FcnvLoad_Page1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FcnvLoad_Page1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Shared();
    benchsupport::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    const auto split100 = t.find("BM_Split_100"), split1000 = t.find("BM_Split_1000");
    if (split100 != t.end() && split1000 != t.end() && split100->second > 0)
        std::printf("\nsplit, time per page: %d pages / %d pages %7.3f\n", kLong, kShort,
                    (split1000->second / kLong) / (split100->second / kShort));
    benchsupport::PrintRatio(reporter, "load of page 1000 / load of page 1 (1000 pages)", "BM_LoadPage_1000",
                             "BM_LoadPage_1");
    benchsupport::PrintRatio(reporter, "fcnv load --page 1000 / --page 1 (own process)",
                             "BM_FcnvLoad_Page1000", "BM_FcnvLoad_Page1");
    benchmark::Shutdown();
    return 0;
}
