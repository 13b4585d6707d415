// zqdib: reading and writing device-independent bitmaps, as BMP files and as packed DIBs
// (header, colour table and pixel rows in one block). Shared by the toolkit's BMP codec
// and the platform layer's LoadImageW; it knows only the platform's DIB structures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winapi.h"

namespace zqdib {

enum class Status {
    Ok,
    Truncated,    // the data ends before the header, colour table or pixels it declares
    Corrupt,      // the header contradicts itself or the pixel data is malformed
    Unsupported,  // a valid DIB with a feature we do not read (embedded JPEG/PNG, ...)
    TooLarge,     // the decoded DIB would pass kMaxDibBytes or kMaxDimension
    BadArgument,  // a null pointer or a view we cannot write
    WriteFailed,  // the byte writer refused the data
};

// The size limit: no DIB we decode or write is larger than 1 GiB (header, colour table and
// rows), and neither side is longer than 262144 pixels. A 1200 dpi A0 bilevel page
// (39732 x 56160, 279 MB) and a 600 dpi A3 colour page at 32 bits (7016 x 9921, 278 MB)
// fit; a header declaring 100000 x 100000 pixels does not, whatever its depth.
constexpr std::uint64_t kMaxDibBytes = std::uint64_t{1} << 30;
constexpr std::int32_t kMaxDimension = 262144;

// Bytes of one DIB row: bits rounded up to whole 32-bit words.
constexpr std::uint64_t RowStride(std::int64_t width, int bitsPerPixel) {
    return ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel) + 31u) / 32u) * 4u;
}

// Bytes of a packed DIB with a 40-byte header, `paletteSize` colours and bottom-up rows.
constexpr std::uint64_t PackedDibSize(std::int64_t width, std::int64_t height, int bitsPerPixel,
                                      int paletteSize) {
    return sizeof(BITMAPINFOHEADER) + static_cast<std::uint64_t>(paletteSize) * sizeof(RGBQUAD) +
           RowStride(width, bitsPerPixel) * static_cast<std::uint64_t>(height);
}

// Ok when a width x height image at bitsPerPixel (1, 4, 8, 24, 32) with paletteSize colours
// stays within the limit; TooLarge or Corrupt (non-positive sides) otherwise.
Status CheckImageSize(std::int64_t width, std::int64_t height, int bitsPerPixel, int paletteSize);

// Resolution conversions between dots per inch and the DIB's pixels per metre.
std::int32_t DpiToPelsPerMeter(std::int32_t dpi);
std::int32_t PelsPerMeterToDpi(std::int32_t pelsPerMeter);

}  // namespace zqdib
