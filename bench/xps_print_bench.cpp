// Printing A4 pages at 300 dpi into one XPS file through the XPS printer, 10 pages against
// 100 in the same run, bilevel and colour: the time should grow linearly with the pages and
// the peak memory stay that of one page, since the writer streams each page into the
// package. Prints both ratios at the end.
#include "gdi_test_images.h"
#include "scratch_folder.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "winapi.h"
#include "xps/xps_print.h"

namespace {

// Draws a bilevel and a colour page once, then prints each of them 10 and 100 times into an XPS
// document in a scratch folder. The reporter stores time and peak memory of each successful run in
// a shared map under the benchmark's full name, and main looks the pairs up there after the runs.
// The order of the runs matters, because the memory figure is a high-water mark of the whole
// process.
constexpr int kWidth = 2480;  // A4 at 300 dpi
constexpr int kHeight = 3508;

zqsupport::ScratchFolder& TheScratch() {
    static zqsupport::ScratchFolder scratch("zqxps-bench");
    return scratch;
}

// A packed DIB: text-like lines for the bilevel page, gradients and blocks for the colour one.
std::vector<std::uint8_t> MakePage(bool bilevel) {
    gdi_test::Dib page;
    page.width = kWidth;
    page.height = kHeight;
    page.bits = bilevel ? 1 : 24;
    if (bilevel) page.palette = {gdi_test::Quad(0, 0, 0), gdi_test::Quad(255, 255, 255)};
    page.pixels.assign(page.Stride() * kHeight, 0);
    unsigned seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (bilevel) {
                seed = seed * 1103515245u + 12345u;
                // Ink fills 40 rows of every 60 inside the margins, in words 90 pixels wide with
                // gaps of 30. Within a word about one pixel in four is left white at random, so
                // the page is not made of plain solid bars.
                const bool ink = y % 60 < 40 && y > 300 && y < kHeight - 300 && x > 250 &&
                                 x < kWidth - 300 && (x / 30) % 4 != 3 && ((seed >> 16) & 3) != 0;
                page.SetIndex(x, y, ink ? 0 : 1);
            } else {
                // Blocks of 50 pixels alternate between 220 and 40 in one channel. The second
                // wraps at 256 near the bottom right corner, where (2479 * 3 + 3507) / 40 = 273
                // becomes 17; the third stays at 249 or below.
                page.SetColour(x, y, {static_cast<std::uint8_t>(((x / 50 + y / 50) % 2) ? 220 : 40),
                                      static_cast<std::uint8_t>((x * 3 + y) / 40), static_cast<std::uint8_t>((x + y) / 24)});
            }
        }
    }
    return page.Packed();
}

// The first call draws both pages, whichever is asked for. main makes it before the runs, so
// drawing is not timed and both buffers are in memory from the start.
const std::vector<std::uint8_t>& PageOf(bool bilevel) {
    static const std::vector<std::uint8_t> bilevelPage = MakePage(true);
    static const std::vector<std::uint8_t> colourPage = MakePage(false);
    return bilevel ? bilevelPage : colourPage;
}

// ru_maxrss counts kilobytes on Linux. It is the highest value since the process started and never
// falls.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Measure {
    // Holds GetAdjustedRealTime, which is in the benchmark's unit, here milliseconds. Only ratios
    // are taken from it, so the unit cancels out.
    double seconds = 0;
    double peakMegabytes = 0;
};

std::map<std::string, Measure>& Measures() {
    static std::map<std::string, Measure> measures;
    return measures;
}

void BM_PrintPages(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const bool bilevel = state.range(1) != 0;
    const std::vector<std::uint8_t>& dib = PageOf(bilevel);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    // The pixels follow the 40-byte header, and for the bilevel page also two palette entries of 4
    // bytes, so they start at byte 48 there.
    const std::uint8_t* bits = dib.data() + sizeof(BITMAPINFOHEADER) + (bilevel ? 8 : 0);
    const WideString output = [] {
        const std::string path = TheScratch().Path() + "/out.xps";
        return WideString(path.begin(), path.end());
    }();
    for (auto _ : state) {
        HDC printer = nullptr;
        if (zq::StartXpsDocument(output.c_str(), &printer) != FCNV_OK) {
            state.SkipWithError("no XPS printer");
            break;
        }
        for (int i = 0; i < pages; ++i) {
            // Each page gets its own bitmap, deleted before the next is made, so the benchmark
            // itself never holds more than one.
            HBITMAP bitmap = CreateDIBitmap(printer, &info->bmiHeader, CBM_INIT, bits, info,
                                            DIB_RGB_COLORS);
            // No break here: the error is recorded, and the bitmap, document and device context
            // are still released below.
            if (zq::PrintBitmapPage(printer, bitmap) != FCNV_OK) state.SkipWithError("page failed");
            DeleteObject(bitmap);
        }
        if (EndDoc(printer) <= 0) state.SkipWithError("document failed");
        DeleteDC(printer);
    }
    state.counters["pages"] = pages;
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(TheScratch().Path() + "/out.xps")) / 1e6;
}
// 10 pages must run before 100, or the smaller run would report the larger one's peak. Argument
// names and the fixed iteration count become part of the benchmark name that main searches for.
BENCHMARK(BM_PrintPages)
    ->ArgNames({"pages", "bilevel"})
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A failed run leaves no entry, so main prints no ratio for its kind.
            if (run.error_occurred || run.iterations == 0) continue;
            Measure& m = Measures()[run.benchmark_name()];
            m.seconds = run.GetAdjustedRealTime();
            const auto peak = run.counters.find("peak_MB");
            if (peak != run.counters.end()) m.peakMegabytes = peak->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!TheScratch().Made()) return 1;
    PageOf(true);
    PageOf(false);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* kind : {"1", "0"}) {
        const auto ten = Measures().find(std::string("BM_PrintPages/pages:10/bilevel:") + kind +
                                         "/iterations:1");
        const auto hundred = Measures().find(std::string("BM_PrintPages/pages:100/bilevel:") + kind +
                                             "/iterations:1");
        // Skips a kind when a run failed or was filtered out, and keeps zero out of the divisions.
        // With 500 ms for 10 pages and 5000 ms for 100, the time ratio prints as 10.00.
        if (ten == Measures().end() || hundred == Measures().end() || ten->second.seconds <= 0 ||
            ten->second.peakMegabytes <= 0)
            continue;
        std::printf("%s pages, 100 against 10: time x %.2f (linear: 10), peak memory x %.2f (flat: 1)\n",
                    kind[0] == '1' ? "bilevel" : "colour", hundred->second.seconds / ten->second.seconds,
                    hundred->second.peakMegabytes / ten->second.peakMegabytes);
    }
    return 0;
}
