// Helpers of the TIFF codec tests: a vector-backed sink, files and tools, libtiff as the
// second reader, and pixels resolved to RGBA for comparison.
#pragma once

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "file/codec.h"
#include "ltkit/status.h"
#include "file_bytes.h"
#include "outside_shell.h"
#include "scratch_folder.h"

namespace ltkit {
extern const Codec kTiffCodec;
}

namespace tiff_test {

using ltkit::ImageHeader;

// Keeps a decoded image in memory, top row first, in DIB row layout.
class VectorSink : public ltkit::ImageSink {
public:
    static constexpr std::uint64_t kLimit = std::uint64_t{1} << 30;

    int Begin(const ImageHeader& h) override {
        ++begins;
        stride = ((static_cast<std::int64_t>(h.width) * h.bitsPerPixel + 31) / 32) * 4;
        if (static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(h.height) > kLimit)
            return ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE;
        header = h;
        pixels.assign(static_cast<std::size_t>(stride * h.height), 0xCD);
        return ltkit::LTKIT_SUCCESS;
    }
    std::uint8_t* Row(std::int32_t y) override {
        if (y < 0 || y >= header.height) return nullptr;
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    }

    ImageHeader header;
    std::int64_t stride = 0;
    std::vector<std::uint8_t> pixels;
    int begins = 0;
};

// A pixel of a DIB row as 0xAABBGGRR (libtiff's RGBA raster order).
inline std::uint32_t Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(a) << 24;
}

inline std::uint32_t DibPixel(const ImageHeader& h, const std::uint8_t* row, int x) {
    auto entry = [&](int i) {
        const RGBQUAD& c = h.palette[i];
        return Rgba(c.rgbRed, c.rgbGreen, c.rgbBlue);
    };
    switch (h.bitsPerPixel) {
    case 1: return entry((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return entry((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8: return entry(row[x]);
    case 24: return Rgba(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return Rgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
    }
}

inline std::vector<std::uint32_t> SinkAsRgba(const VectorSink& sink) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < sink.header.height; ++y)
        for (int x = 0; x < sink.header.width; ++x)
            out.push_back(DibPixel(sink.header, sink.pixels.data() + y * sink.stride, x));
    return out;
}

using zqsupport::ReadBytes;
using zqsupport::WriteBytes;

inline ltkit::ByteSpan Span(const std::vector<std::uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

inline bool HaveTool(const std::string& name) { return zqsupport::HaveNativeTool(name); }

// Runs a command line of the machine's shell quietly; its exit status. Paths of ours in it
// go through zqsupport::ShellQuotePath.
inline int RunTool(const std::string& command) { return zqsupport::RunShell(command + " >/dev/null 2>&1").status; }

inline std::string Capture(const std::string& command) { return zqsupport::RunShell(command + " 2>/dev/null").output; }

// A folder of its own per test, removed afterwards.
class ScratchDir : public zqsupport::ScratchFolder {
public:
    explicit ScratchDir(const std::string& name) : ScratchFolder("tiff_codec_" + name) {
        if (!Made()) throw std::runtime_error("no scratch folder for " + name);
    }
};

// libtiff's own RGBA rendering, top row first: the reference decoding.
inline bool ReferenceRgba(const std::string& path, int page, std::vector<std::uint32_t>& out,
                          std::uint32_t& width, std::uint32_t& height) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    bool ok = TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1)) &&
              TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (ok) {
        out.assign(static_cast<std::size_t>(width) * height, 0);
        ok = TIFFReadRGBAImageOriented(tif, width, height, out.data(), ORIENTATION_TOPLEFT, 0) != 0;
    }
    TIFFClose(tif);
    return ok;
}

// Redirects the process's stderr into a file for as long as it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    std::string Finish() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        const auto bytes = ReadBytes(path_);
        return std::string(bytes.begin(), bytes.end());
    }
    ~StderrCapture() { Finish(); }

private:
    std::string path_;
    int saved_ = -1;
};

}  // namespace tiff_test
