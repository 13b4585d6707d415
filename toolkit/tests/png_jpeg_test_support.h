// Helpers of the PNG and JPEG codec tests: an image sink over a vector, netpbm files for the
// outside tools, running those tools, and saving through a codec into a real file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "file/codec.h"
#include "ltkit/status.h"
#include "outside_shell.h"
#include "file_bytes.h"
#include "raster.h"
#include "scratch_folder.h"

namespace codec_test {

using ltkit::ImageHeader;

// Holds the decoded image in DIB row layout; refuses images past its byte limit as the file
// module's sink does.
class VectorSink : public ltkit::ImageSink {
public:
    explicit VectorSink(std::uint64_t limitBytes = std::uint64_t{1} << 30) : limit_(limitBytes) {}

    int Begin(const ImageHeader& h) override {
        begun = true;
        header = h;
        stride = (std::size_t(h.width) * h.bitsPerPixel + 31) / 32 * 4;
        if (h.width <= 0 || h.height <= 0) return ltkit::LTKIT_ERROR_FILE_CORRUPT;
        if (std::uint64_t(stride) * std::uint64_t(h.height) > limit_) return ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE;
        pixels.assign(stride * std::size_t(h.height), 0xCD);
        return ltkit::LTKIT_SUCCESS;
    }
    std::uint8_t* Row(std::int32_t y) override { return pixels.data() + std::size_t(y) * stride; }

    // Pixel (x, y from the top) as blue, green, red, alpha; palette images through the palette.
    std::array<std::uint8_t, 4> Bgra(int x, int y) const {
        const std::uint8_t* row = pixels.data() + std::size_t(y) * stride;
        const int bpp = header.bitsPerPixel;
        if (bpp == 24) return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255};
        if (bpp == 32) return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
        const int bit = x * bpp;
        const int index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
        const RGBQUAD& c = header.palette[index];
        return {c.rgbBlue, c.rgbGreen, c.rgbRed, 255};
    }

    bool begun = false;
    ImageHeader header;
    std::size_t stride = 0;
    std::vector<std::uint8_t> pixels;

private:
    std::uint64_t limit_;
};

using zqsupport::ReadBytes;
using zqsupport::WriteBytes;

inline bool HaveTool(const std::string& name) { return zqsupport::HaveNativeTool(name); }

// Runs a command line of the machine's shell quietly; true when it succeeded. Paths of ours
// in it go through ToolPath.
inline bool RunQuietly(const std::string& command) {
    return zqsupport::RunShell("(" + command + ") >/dev/null 2>&1").status == 0;
}

// A path of ours as the outside tool sees it, quoted for its shell.
inline std::string ToolPath(const std::string& path) { return zqsupport::ShellQuotePath(path); }

// A fresh folder for one test's files, removed with them when the test's scope ends.
class ScratchDir : public zqsupport::ScratchFolder {
public:
    ScratchDir() : ScratchFolder("codec_test") {
        if (!Made()) throw std::runtime_error("no scratch folder could be made");
    }
    // The folder's path with a trailing "/", for appending file names.
    std::string Dir() const { return Path() + "/"; }
};

// Netpbm image: 1 (gray) or 3 (RGB) samples per pixel, samples up to maxval, top row first.
struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 1;
    int maxval = 255;
    std::vector<std::uint16_t> samples;
    std::uint16_t At(int x, int y, int c) const {
        return samples[(std::size_t(y) * width + x) * channels + c];
    }
};

inline void WritePnm(const std::string& path, const Pnm& image) {
    std::string head = std::string(image.channels == 1 ? "P5" : "P6") + " " +
                       std::to_string(image.width) + " " + std::to_string(image.height) + " " +
                       std::to_string(image.maxval) + "\n";
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    for (std::uint16_t s : image.samples) {
        if (image.maxval > 255) bytes.push_back(std::uint8_t(s >> 8));
        bytes.push_back(std::uint8_t(s & 0xFF));
    }
    WriteBytes(path, bytes);
}

// Reads a binary P5/P6 file as the tools write it (single whitespace after the header).
inline bool ReadPnm(const std::string& path, Pnm* out) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    std::size_t at = 0;
    auto token = [&]() {
        while (at < bytes.size() && (isspace(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#') while (at < bytes.size() && bytes[at] != '\n') ++at;
            else ++at;
        }
        std::string t;
        while (at < bytes.size() && !isspace(bytes[at])) t += char(bytes[at++]);
        return t;
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6") return false;
    out->channels = magic == "P5" ? 1 : 3;
    out->width = std::atoi(token().c_str());
    out->height = std::atoi(token().c_str());
    out->maxval = std::atoi(token().c_str());
    ++at;
    const std::size_t count = std::size_t(out->width) * out->height * out->channels;
    const std::size_t bytesPer = out->maxval > 255 ? 2 : 1;
    if (bytes.size() < at + count * bytesPer) return false;
    out->samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        out->samples[i] = bytesPer == 2 ? std::uint16_t(bytes[at + 2 * i] << 8 | bytes[at + 2 * i + 1])
                                        : bytes[at + i];
    }
    return true;
}

// Test names from the table rows' own names.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const { return row.param.name; }
};

inline WideString Wide(const std::string& narrow) { return WideString(narrow.begin(), narrow.end()); }

// Saves a view through a codec into a new file at path; returns the codec's status.
inline int SaveThrough(const ltkit::Codec& codec, const std::string& path, const ltkit::ImageView& view,
                       int formatCode, int qualityFactor = 0) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ltkit::LTKIT_ERROR_FILE_CREATE;
    ltkit::SaveRequest request;
    request.file = file;
    request.image = &view;
    request.formatCode = formatCode;
    request.qualityFactor = qualityFactor;
    const int status = codec.encode(request);
    CloseHandle(file);
    return status;
}

// An image in DIB row layout with its own pixels, to be saved.
struct OwnedImage {
    ImageHeader header;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;

    OwnedImage(int width, int height, int bpp) {
        header.width = width;
        header.height = height;
        header.bitsPerPixel = bpp;
        stride = (std::size_t(width) * bpp + 31) / 32 * 4;
        bits.assign(stride * std::size_t(height), 0);
    }
    std::uint8_t* Row(int y) { return bits.data() + std::size_t(y) * stride; }
    void SetIndex(int x, int y, int index) {
        const int bpp = header.bitsPerPixel;
        const int bit = x * bpp;
        std::uint8_t& b = Row(y)[bit / 8];
        const int shift = 8 - bpp - bit % 8;
        b = std::uint8_t((b & ~(((1 << bpp) - 1) << shift)) | (index << shift));
    }
    ltkit::ImageView View() const {
        ltkit::ImageView view;
        view.header = header;
        view.bits = bits.data();
        view.stride = std::ptrdiff_t(stride);
        return view;
    }
};

// Deterministic test pattern: a smooth ramp with a little texture, in 0..255.
inline int Pattern(int x, int y, int channel) { return zqsupport::RampSample(x, y, channel); }

// Saves and loads on eight threads at once, 20 rounds each: every save must give the bytes
// of `expected`, every decode of `expected` the pixels of `reference`, and every decode of
// `damaged` the status `damagedStatus`. Returns the failures counted per thread.
inline std::vector<int> RunConcurrently(const ltkit::Codec& codec, const std::string& dir, const char* extension,
                                        const ltkit::ImageView& view, int formatCode, int qualityFactor,
                                        const std::vector<std::uint8_t>& expected, const VectorSink& reference,
                                        const std::vector<std::uint8_t>& damaged, int damagedStatus) {
    constexpr int kThreads = 8;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const std::string path = dir + "t" + std::to_string(t) + extension;
                if (SaveThrough(codec, path, view, formatCode, qualityFactor) != ltkit::LTKIT_SUCCESS ||
                    ReadBytes(path) != expected)
                    ++failures[t];
                VectorSink sink;
                if (codec.decode({expected.data(), expected.size()}, 1, sink) != ltkit::LTKIT_SUCCESS ||
                    sink.pixels != reference.pixels)
                    ++failures[t];
                VectorSink refused;
                if (codec.decode({damaged.data(), damaged.size()}, 1, refused) != damagedStatus) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    return failures;
}

}  // namespace codec_test
