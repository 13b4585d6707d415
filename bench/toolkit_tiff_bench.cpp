// CCITT Group 4 encoding of an A4 page at 300 dpi: the toolkit's TIFF codec (format 17 at
// 1 bit, through a platform file handle) against bare libtiff writing the same coding to
// a file. Prints the ratio of the two times at the end.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "file/codec.h"
#include "ltkit/formats.h"
#include "ltkit/status.h"
#include "tiff_file.h"
#include "winapi.h"

namespace ltkit {
extern const Codec kTiffCodec;
}

namespace {

constexpr int kWidth = 2480;   // A4 at 300 dpi
constexpr int kHeight = 3508;
constexpr std::ptrdiff_t kStride = ((kWidth + 31) / 32) * 4;

// A page that codes like a typed letter: lines of words with margins, and a frame.
struct Page {
    Page() : bits(static_cast<std::size_t>(kStride) * kHeight, 0) {
        auto set = [this](int x, int y) { bits[y * kStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); };
        unsigned seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        // Letters 18 by 30 pixels of 3-pixel strokes, in words of 2 to 9 letters.
        for (int line = 300; line + 40 < kHeight - 300; line += 60)
            for (int x = 250; x < kWidth - 450;) {
                const int letters = 2 + static_cast<int>(next() % 8);
                for (int l = 0; l < letters && x < kWidth - 300; ++l, x += 22) {
                    const unsigned shape = next();
                    for (int y = line; y < line + 30; ++y)
                        for (int dx = 0; dx < 18; ++dx) {
                            const bool left = dx < 3 && (shape & 1), right = dx >= 15 && (shape & 2);
                            const bool top = y < line + 3 && (shape & 4), middle = y >= line + 14 && y < line + 17 && (shape & 8);
                            const bool bottom = y >= line + 27 && (shape & 16), stem = dx >= 8 && dx < 11 && (shape & 32);
                            if (left || right || top || middle || bottom || stem) set(x + dx, y);
                        }
                }
                x += 30;
            }
        for (int x = 100; x < kWidth - 100; ++x) set(x, 100), set(x, kHeight - 100);
        for (int y = 100; y < kHeight - 100; ++y) set(100, y), set(kWidth - 100, y);
        view.header.width = kWidth;
        view.header.height = kHeight;
        view.header.bitsPerPixel = 1;
        view.header.paletteSize = 2;
        view.header.palette[0] = RGBQUAD{255, 255, 255, 0};  // 1 = black, as fax data
        view.header.palette[1] = RGBQUAD{0, 0, 0, 0};
        view.header.xResolution = view.header.yResolution = 300;
        view.bits = bits.data();
        view.stride = kStride;
    }
    std::vector<std::uint8_t> bits;
    ltkit::ImageView view;
};

const Page& ThePage() {
    static const Page page;
    return page;
}

std::string OutputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".tif"))
        .string();
}

void ToolkitG4(benchmark::State& state) {
    const Page& page = ThePage();
    const std::string path = OutputPath("toolkit_tiff_bench_ours");
    const WideString wide(path.begin(), path.end());
    for (auto _ : state) {
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ltkit::SaveRequest request;
        request.file = file;
        request.image = &page.view;
        request.formatCode = ltkit::FORMAT_TIFF_COMPRESSED;
        const int status = ltkit::kTiffCodec.encode(request);
        CloseHandle(file);
        if (status != ltkit::LTKIT_SUCCESS) state.SkipWithError("encode failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BareLibtiffG4(benchmark::State& state) {
    const Page& page = ThePage();
    const std::string path = OutputPath("toolkit_tiff_bench_bare");
    zqsupport::TiffPage tiff = zqsupport::OneBitTiffPage(kWidth, kHeight, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    tiff.dpi = 300;
    // The same row preparation a caller of libtiff needs: its own buffer per row.
    tiff.rows = [&page](std::uint32_t y, std::uint8_t* row) {
        std::memcpy(row, page.view.Row(static_cast<int>(y)), (kWidth + 7) / 8);
    };
    for (auto _ : state) zqsupport::WriteTiff(path, {tiff});
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

BENCHMARK(ToolkitG4)->Unit(benchmark::kMillisecond);
BENCHMARK(BareLibtiffG4)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = reporter.times.find("ToolkitG4");
    const auto bare = reporter.times.find("BareLibtiffG4");
    if (ours != reporter.times.end() && bare != reporter.times.end() && bare->second > 0)
        std::printf("G4 encode, toolkit / bare libtiff: %.3f\n", ours->second / bare->second);
    return 0;
}
