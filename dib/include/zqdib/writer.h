// Writing BMP files at 1, 4, 8 (with colour table), 24 and 32 bits per pixel, uncompressed,
// bottom-up, with a 40-byte header; a 32-bit image with alpha (some fourth byte not 255)
// gets a version 5 header whose bit fields declare that byte as straight alpha. The bytes
// go to a caller's writer as they are made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zqdib/dib.h"

namespace zqdib {

// An image to write: row y from the top at bits + y * stride, each row in DIB pixel layout.
struct DibView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerPixel = 0;             // 1, 4, 8, 24 or 32
    const RGBQUAD* palette = nullptr; // 1, 4, 8 bits: paletteSize colours
    int paletteSize = 0;              // 1 .. 1 << bitsPerPixel
    const std::uint8_t* bits = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    // Writes all `size` bytes; false on failure.
    virtual bool Write(const void* data, std::size_t size) = 0;
};

// Size in bytes of the BMP file that WriteBmpFile makes of the view.
std::uint64_t BmpFileSize(const DibView& view);

// Writes the view as a BMP file.
Status WriteBmpFile(const DibView& view, ByteWriter& writer);

}  // namespace zqdib
