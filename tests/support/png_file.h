// PNG fixtures written with libpng itself.
#pragma once

#include <cstdio>
#include <string>

#include "raster.h"

namespace zqsupport {

struct PngOptions {
    unsigned pixelsPerMetre = 0;  // a pHYs chunk, the same both ways; 0: none
    int compressionLevel = -1;    // zlib's level; -1 keeps libpng's default
    int filters = -1;             // PNG_FILTER_* flags; -1 keeps libpng's default
    bool bgr = false;             // the samples are blue, green, red (a DIB's order)

    // pHYs for a resolution in dots per inch, rounded down as the sample maker has it.
    PngOptions& Dpi(int dpi) {
        pixelsPerMetre = static_cast<unsigned>(dpi * 10000 / 254);
        return *this;
    }
};

// 8-bit gray, gray with alpha, RGB or RGBA by the raster's components; false on any failure.
bool WritePng(std::FILE* file, const RasterView& raster, const PngOptions& options = {});
bool WritePng(const std::string& path, const RasterView& raster, const PngOptions& options = {});

}  // namespace zqsupport
