// JPEG fixtures written with libjpeg itself: the files a scanner or another program would
// deliver, made at test time (nothing binary is kept in the repository).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "raster.h"

namespace zqsupport {

struct JpegOptions {
    int quality = 75;  // libjpeg's own default
    // The samples' colour space; unset: gray, RGB or CMYK by the number of components.
    std::optional<J_COLOR_SPACE> input;
    // The colour space stored in the file; unset: libjpeg's choice for the input.
    std::optional<J_COLOR_SPACE> stored;
    // The JFIF (APP0) and Adobe (APP14) markers; unset: libjpeg's choice for the stored space.
    std::optional<bool> jfifMarker;
    std::optional<bool> adobeMarker;
    int densityUnit = 0;  // 0: aspect ratio only, 1: dots per inch, 2: dots per cm
    int xDensity = 1;
    int yDensity = 1;
    int restartInRows = 0;       // a restart marker every N MCU rows; 0: none
    bool progressive = false;    // libjpeg's simple progression of scans
    bool arithmetic = false;     // arithmetic coding instead of Huffman coding
    std::vector<std::uint8_t> exif;  // an APP1 payload, written right after the header

    // The resolution in dots per inch, both ways.
    JpegOptions& Dpi(int dpi) {
        densityUnit = 1;
        xDensity = yDensity = dpi;
        return *this;
    }
    JpegOptions& Quality(int q) {
        quality = q;
        return *this;
    }
};

// The file's bytes; empty when libjpeg refused (the raster's shape, say).
std::vector<std::uint8_t> EncodeJpeg(const RasterView& raster, const JpegOptions& options = {});
// Writes the file at path (or into an open stdio file); false on any failure.
bool WriteJpeg(const std::string& path, const RasterView& raster, const JpegOptions& options = {});
bool WriteJpeg(std::FILE* file, const RasterView& raster, const JpegOptions& options = {});
// Decodes a JPEG file as libjpeg gives it (gray, RGB or CMYK samples).
bool DecodeJpeg(const std::string& path, Raster& raster);

}  // namespace zqsupport
