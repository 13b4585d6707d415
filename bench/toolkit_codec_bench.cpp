// JPEG and PNG codecs of the toolkit against the bare libraries on an A4 300 dpi colour page
// (2480 x 3508), and PNG at libpng's default settings against the codec's. After the runs
// the ratios (codec time / bare time) and the two PNG sizes are printed.
#include "support/ratio_reporter.h"
#include "ltkit/status.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "file/codec.h"
#include "file/codecs/png_codec.h"
#include "jpeg_file.h"
#include "png_file.h"
#include "ltkit/formats.h"

namespace ltkit {
// Times the toolkit's JPEG and PNG codecs against direct use of the libraries, on one generated
// page that is held in memory. The encoders on both sides open, write and close a real file in
// each iteration; the decoders on both sides read the same JPEG from memory into a buffer that is
// kept between iterations. Encoding runs also leave their file size in a shared map before
// deleting the file. main prints time ratios from the reporter and then compares two of those
// sizes, so the sizes can be read only after the runs.
extern const Codec kPngCodec;
extern const Codec kJpegCodec;
}  // namespace ltkit

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kJpegQuality = 75;  // what quality factor 0 gives

// A scanned colour page: paper with sensor noise, lines of dark text, a coloured heading
// and a photograph with smooth shading. BGR rows, top first, 4-byte padded.
struct Page {
    // Rounds a row up to a multiple of 4 bytes. At this width 2480 * 3 = 7440 is already one, so
    // no padding is added.
    std::size_t stride = (std::size_t(kWidth) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> bgr;

    Page() : bgr(stride * kHeight) {
        // The fixed start value makes the page, and with it the compressed sizes, the same in each
        // run of the program.
        std::uint32_t noise = 12345;
        // Relies on unsigned arithmetic wrapping at 32 bits, and hands out only the top 8 bits of
        // the state.
        auto next = [&] { noise = noise * 1664525u + 1013904223u; return noise >> 24; };
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = bgr.data() + std::size_t(y) * stride;
            // Text covers the first 32 rows of each 60-row line below the photograph.
            const bool textLine = y > 900 && (y % 60) < 32;
            for (int x = 0; x < kWidth; ++x) {
                int b = 240, g = 244, r = 246;  // paper
                if (y > 300 && y < 420 && x > 200 && x < 1800 && (x / 24 + y / 30) % 3 != 0) {
                    b = 160, g = 60, r = 20;  // heading
                } else if (y > 500 && y < 880 && x > 200 && x < 2280) {
                    // Three ramps in different directions: blue rises from 69 to 170 and red falls
                    // from 192 to 109 from left to right, while green rises from 90 to 216
                    // downwards.
                    b = 60 + x * 120 / kWidth, g = 90 + (y - 500) / 3, r = 200 - x * 100 / kWidth;  // photograph
                } else if (textLine && x > 200 && x < 2280 && ((x * 7 + y / 60 * 13) % 23) < 9) {
                    // The y / 60 term is constant within a text line and shifts the strokes from
                    // one line to the next; about 9 columns in 23 are dark.
                    b = g = r = 30;  // glyph strokes
                }
                // Gives -3 to 3. The cast comes before the subtraction because the generator's
                // value is unsigned and would wrap below zero. One value serves all three
                // channels, so the noise changes brightness and hardly the hue.
                const int n = int(next() % 7) - 3;
                // The present colours stay in range by themselves, from 20 - 3 = 17 to 246 + 3 =
                // 249; the clamp keeps a changed colour from wrapping.
                row[x * 3] = std::uint8_t(std::clamp(b + n, 0, 255));
                row[x * 3 + 1] = std::uint8_t(std::clamp(g + n, 0, 255));
                row[x * 3 + 2] = std::uint8_t(std::clamp(r + n, 0, 255));
            }
        }
    }

    // The view points into this page's pixels and copies nothing, so the page must outlive it.
    ltkit::ImageView View() const {
        ltkit::ImageView view;
        view.header.width = kWidth;
        view.header.height = kHeight;
        view.header.bitsPerPixel = 24;
        view.header.xResolution = view.header.yResolution = 300;
        view.bits = bgr.data();
        view.stride = std::ptrdiff_t(stride);
        return view;
    }
};

const Page& ThePage() {
    static const Page page;
    return page;
}

// The process id in the name keeps two runs of the program at the same time from writing to each
// other's files.
std::string OutputPath(const char* name) {
    return std::string(P_tmpdir) + "/toolkit_codec_bench_" + std::to_string(getpid()) + "_" + name;
}

std::map<std::string, double> gSizes;  // bytes written by the named run

// ---------------------------------------------------------------------------------------
// Bare libraries

// libjpeg-turbo's own compressor on the BGR rows, at the codec's quality.
zqsupport::JpegOptions BareJpegOptions() {
    zqsupport::JpegOptions options;
    // A libjpeg-turbo extension that takes blue-green-red rows as they are, so the page needs no
    // conversion beforehand.
    options.input = JCS_EXT_BGR;
    options.quality = kJpegQuality;
    return options;
}

zqsupport::RasterView Bgr(const Page& page) { return {page.bgr.data(), kWidth, kHeight, 3, page.stride}; }

// Encoded once with the bare library and then shared, so both decoders work on identical input.
const std::vector<std::uint8_t>& PageJpeg() {
    static const std::vector<std::uint8_t> file = zqsupport::EncodeJpeg(Bgr(ThePage()), BareJpegOptions());
    return file;
}

void BareJpegDecode(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& pixels) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // errors. The standard one ends the process on a fatal error, so no status is checked here.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    // The library reads straight from these bytes, so the vector must stay unchanged until
    // decompression is finished.
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Must stand between reading the header, which sets a default output colour space, and
    // starting decompression, which fixes it.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const std::size_t stride = (std::size_t(info.output_width) * 3 + 3) / 4 * 4;
    // Done after the start because the output size is final only then. When the caller passes the
    // same vector again, its size already fits and nothing is allocated.
    pixels.resize(stride * info.output_height);
    // jpeg_read_scanlines moves output_scanline on, so the counter both ends the loop and picks
    // the row's place in the buffer.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// libpng straight to a stdio file; level < 0 and filters < 0 keep libpng's defaults.
void BarePngEncode(const Page& page, FILE* file, int level, int filters) {
    zqsupport::PngOptions options;
    // 300 dpi in PNG's unit: 300 / 0.0254 is about 11811 pixels per metre.
    options.pixelsPerMetre = 11811;
    options.compressionLevel = level;
    options.filters = filters;
    options.bgr = true;
    zqsupport::WritePng(file, Bgr(page), options);
}

// Gives -1 when the file cannot be opened. main tests the size it divides by for being above zero,
// so such a value does not reach the division.
long FileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

// ---------------------------------------------------------------------------------------
// Through the codecs

class BufferSink : public ltkit::ImageSink {
public:
    int Begin(const ltkit::ImageHeader& h) override {
        // Rounds the row up to whole 32-bit words: 2480 * 24 = 59520 bits, plus 31 and divided by
        // 32 gives 1860 words, or 7440 bytes. This is the same stride as in the bare decoder.
        stride_ = (std::size_t(h.width) * h.bitsPerPixel + 31) / 32 * 4;
        // For an image of the same size as the last one this allocates nothing, so only the first
        // decode pays for the memory.
        pixels_.resize(stride_ * std::size_t(h.height));
        return ltkit::LTKIT_SUCCESS;
    }
    // Valid only after Begin has set the stride and size; a later Begin may move the buffer and
    // leave old row pointers dangling.
    std::uint8_t* Row(std::int32_t y) override { return pixels_.data() + std::size_t(y) * stride_; }

private:
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Opens and closes the file itself, which matches the fopen and fclose within the timed loops of
// the bare encoders.
int CodecSave(const ltkit::Codec& codec, int format, const std::string& path) {
    // Widens byte by byte, which suits plain ASCII paths only.
    const WideString wide(path.begin(), path.end());
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ltkit::LTKIT_ERROR_FILE_CREATE;
    // Needs a name of its own because the request keeps a pointer to it, which must hold until
    // encode returns.
    const ltkit::ImageView view = ThePage().View();
    ltkit::SaveRequest request;
    request.file = file;
    request.image = &view;
    request.formatCode = format;
    const int status = codec.encode(request);
    // Closed before the status is returned, so a failed encode does not leave the handle open.
    CloseHandle(file);
    return status;
}

// The JPEG is fetched ahead of the loop, so the encoding that makes it is not counted as decoding
// time.
void BM_JpegDecode_Bare(benchmark::State& state) {
    const auto& file = PageJpeg();
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        BareJpegDecode(file, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_JpegDecode_Codec(benchmark::State& state) {
    const auto& file = PageJpeg();
    BufferSink sink;  // kept across runs, as the bare decode keeps its buffer
    for (auto _ : state) {
        if (ltkit::kJpegCodec.decode({file.data(), file.size()}, 1, sink) != ltkit::LTKIT_SUCCESS)
            state.SkipWithError("decode failed");
        // Makes the result count as used, so the compiler cannot drop the work; the bare decode
        // does the same with its buffer.
        benchmark::DoNotOptimize(sink.Row(0));
    }
}

void BM_JpegEncode_Bare(benchmark::State& state) {
    const std::string path = OutputPath("bare.jpg");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        zqsupport::WriteJpeg(file, Bgr(ThePage()), BareJpegOptions());
        std::fclose(file);
    }
    // Each iteration overwrites the same file, so the size taken after the loop is that of the
    // last one. It has to be read before the file is removed.
    gSizes["JpegEncode_Bare"] = double(FileSize(path));
    std::remove(path.c_str());
}

void BM_JpegEncode_Codec(benchmark::State& state) {
    const std::string path = OutputPath("codec.jpg");
    for (auto _ : state) {
        if (CodecSave(ltkit::kJpegCodec, ltkit::FORMAT_JPEG, path) != ltkit::LTKIT_SUCCESS)
            state.SkipWithError("encode failed");
    }
    gSizes["JpegEncode_Codec"] = double(FileSize(path));
    std::remove(path.c_str());
}

void BM_PngEncode_LibpngDefaults(benchmark::State& state) {
    const std::string path = OutputPath("defaults.png");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        // The two -1 values leave compression level and filters to libpng.
        BarePngEncode(ThePage(), file, -1, -1);
        std::fclose(file);
    }
    gSizes["PngEncode_LibpngDefaults"] = double(FileSize(path));
    state.counters["bytes"] = gSizes["PngEncode_LibpngDefaults"];
    std::remove(path.c_str());
}

void BM_PngEncode_Bare(benchmark::State& state) {
    const std::string path = OutputPath("bare.png");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        // Takes the level and filters from the codec's own constants, so the comparison with the
        // codec shows what the codec adds around libpng and not a difference in settings.
        BarePngEncode(ThePage(), file, ltkit::kPngZlibLevel, ltkit::kPngFilters);
        std::fclose(file);
    }
    gSizes["PngEncode_Bare"] = double(FileSize(path));
    state.counters["bytes"] = gSizes["PngEncode_Bare"];
    std::remove(path.c_str());
}

void BM_PngEncode_Codec(benchmark::State& state) {
    const std::string path = OutputPath("codec.png");
    for (auto _ : state) {
        if (CodecSave(ltkit::kPngCodec, ltkit::FORMAT_PNG, path) != ltkit::LTKIT_SUCCESS)
            state.SkipWithError("encode failed");
    }
    // The key has no "BM_" prefix, unlike the run names in the reporter; main looks it up in this
    // form.
    gSizes["PngEncode_Codec"] = double(FileSize(path));
    state.counters["bytes"] = gSizes["PngEncode_Codec"];
    std::remove(path.c_str());
}

// Registered without arguments or a fixed iteration count, so the recorded names are the plain
// function names that PrintRatio is given in main.
BENCHMARK(BM_JpegDecode_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_LibpngDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Codec)->Unit(benchmark::kMillisecond);


}  // namespace

using benchsupport::PrintRatio;
using benchsupport::RecordingReporter;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (time through the codec / time of the bare library):\n");
    PrintRatio(reporter, "JPEG decode, codec / libjpeg-turbo", "BM_JpegDecode_Codec", "BM_JpegDecode_Bare");
    PrintRatio(reporter, "JPEG encode, codec / libjpeg-turbo", "BM_JpegEncode_Codec", "BM_JpegEncode_Bare");
    PrintRatio(reporter, "PNG encode, codec / libpng at the same settings", "BM_PngEncode_Codec", "BM_PngEncode_Bare");
    // Unlike the line before, this ratio includes the effect of the codec's choice of level and
    // filters, and the size line below shows what that choice does to the file.
    PrintRatio(reporter, "PNG encode, codec / libpng at its defaults", "BM_PngEncode_Codec",
               "BM_PngEncode_LibpngDefaults");
    const auto defaults = gSizes.find("PngEncode_LibpngDefaults"), chosen = gSizes.find("PngEncode_Codec");
    // The size line needs both runs; with a filter that leaves one out, nothing is printed.
    if (defaults != gSizes.end() && chosen != gSizes.end() && defaults->second > 0) {
        // The percentage is signed: 120 bytes against 100 at the defaults would print +20.0%, and
        // a smaller file gives a minus.
        std::printf("PNG size at libpng defaults %.0f bytes, at the codec's level %d: %.0f bytes (%+.1f%%)\n",
                    defaults->second, ltkit::kPngZlibLevel, chosen->second,
                    100.0 * (chosen->second / defaults->second - 1.0));
    }
    benchmark::Shutdown();
    return 0;
}
