// Parsing and decoding of BMP files and packed DIBs. Parsing checks every size and offset
// against the data and the size limit before anything is allocated; decoding then writes
// the pixels into rows the caller provides, in the DIB layout of the delivered depth.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zqdib/dib.h"

namespace zqdib {

// What a DIB header declares, and what decoding it delivers.
struct DibDescription {
    std::int32_t width = 0;
    std::int32_t height = 0;          // always positive; topDown tells the row order
    bool topDown = false;
    bool coreHeader = false;          // the old 12-byte header with 3-byte colours
    int sourceBitsPerPixel = 0;       // 1, 4, 8, 16, 24 or 32 as stored
    std::uint32_t compression = BI_RGB; // BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0; // 16 and 32 bits
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t headerSize = 0;     // 12, 40, or up to 124 for the later versions
    // The delivered image: 1, 4 or 8 bits with `paletteSize` colours, 24 (BGR) or 32 (BGRA).
    // 16-bit pixels become 24 bits, or 32 when they carry an alpha mask. The alpha of a
    // 32-bit image always means what it says, 255 being opaque: pixels have alpha when an
    // alpha mask is declared (bit fields, or a version 4 or 5 header), or, under a 40-byte
    // header, when the fourth byte of some pixel is not zero (a writer that leaves the
    // reserved byte at zero means an opaque image); every other image is delivered opaque.
    int bitsPerPixel = 0;
    int paletteSize = 0;
    RGBQUAD palette[256] = {};
    // Where the pixel data lies relative to the start of the parsed block, and its length.
    std::size_t bitsOffset = 0;
    std::size_t bitsSize = 0;
};

// Parses a BMP file (file header, DIB header, colour table, pixels) held in memory.
Status ParseBmpFile(const std::uint8_t* data, std::size_t size, DibDescription* out);

// Parses a packed DIB: the header at data, then the masks and colour table, then the pixels.
Status ParsePackedDib(const std::uint8_t* data, std::size_t size, DibDescription* out);

// Parses only the header and the colour table of a DIB whose pixels lie elsewhere; `size`
// bounds the header and colour table. bitsOffset is then 0 and bitsSize the number of pixel
// bytes the header implies (for RLE data: biSizeImage, which must then be given).
Status ParseDibHeader(const std::uint8_t* header, std::size_t size, DibDescription* out);

// Where decoding writes: row y counted from the top of the image, RowStride(width,
// bitsPerPixel) bytes long.
class RowTarget {
public:
    virtual ~RowTarget() = default;
    virtual std::uint8_t* Row(std::int32_t y) = 0;
};

// Rows of a caller-owned buffer: row y at first + y * stride (a negative stride with the
// last row as `first` gives the bottom-up layout of a packed DIB).
class StridedRows final : public RowTarget {
public:
    StridedRows(std::uint8_t* first, std::ptrdiff_t stride) : first_(first), stride_(stride) {}
    std::uint8_t* Row(std::int32_t y) override { return first_ + y * stride_; }

private:
    std::uint8_t* first_;
    std::ptrdiff_t stride_;
};

// Decodes the pixels `bits` (bitsSize bytes) described by `desc` into `target`, every row
// written in full (pixels an RLE stream skips are colour index 0).
Status DecodePixels(const DibDescription& desc, const std::uint8_t* bits, std::size_t bitsSize,
                    RowTarget& target);

}  // namespace zqdib
