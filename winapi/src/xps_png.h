// PNG encoding of a rectangle of a GDI bitmap for the XPS document writer. The depth
// stays: 1-bit black-and-white bitmaps become 1-bit grey images, other paletted ones
// paletted images, 24- and 32-bit ones RGB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gdi_objects.h"

namespace winapi {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const void* data, std::size_t size) = 0;
};

// Images carry no pHYs chunk, so XPS readers take them at the default 96 dots per inch:
// an image's own 1/96-inch units are then its pixels, and an ImageBrush's Viewbox is the
// pixel size exactly. (No whole number of pixels per metre gives 96 dpi, and readers such
// as libgxps size the brush's image from the Viewbox's integer part.)
constexpr int kImageDotsPerInch = 96;

// The extent of `pixels` image pixels in the image's own 1/96-inch units: what an
// ImageBrush's Viewbox must say.
constexpr std::int64_t ImageUnits(std::int32_t pixels) {
    return std::int64_t{pixels} * 96 / kImageDotsPerInch;
}

struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;  // from the top
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Encodes `source` (inside the bitmap) as a PNG into the sink; false when the sink or
// libpng failed. Never lets a libpng error escape; throws std::bad_alloc when memory for its
// own buffers runs out.
bool EncodePng(const BitmapObject& bitmap, const PixelRect& source, ByteSink& sink);

}  // namespace winapi
