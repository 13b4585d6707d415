// ZqPmFcnvDibSize.h: the size of the buffer that a DIB delivered by ZqPmFcnv needs.
//
// LoadImageFile, OpenPageFile and LoadPage write a packed DIB into the host's buffer: a
// 40-byte BITMAPINFOHEADER, a colour table of at most 2^bits entries of 4 bytes for depths
// up to 8 bits, then the rows, bottom-up, each padded to a multiple of 4 bytes. A buffer of
// ZqPmFcnvDibBufferSize(width, height, bits) bytes, with the width, height and depth that
// GetImageInfo or GetImageInfoEx reports (or the depth set with SetLoadBitsPerPixel), always
// holds the page; the DIB's header then tells how many of those bytes it uses.
#pragma once

#include <cstdint>

// Largest DIB the library delivers, header and colour table included (1 GiB): a page whose
// DIB would be larger is refused by the loading slots, so a host never needs a larger buffer.
#define ZQPMFCNV_MAX_DIB_BYTES (std::uint64_t{1} << 30)
// Largest width or height, in pixels, of a delivered DIB.
#define ZQPMFCNV_MAX_DIMENSION 262144

// Bytes of one row of pixels: width x bits, rounded up to whole 32-bit words.
constexpr std::uint64_t ZqPmFcnvDibRowBytes(std::uint32_t width, std::uint32_t bitsPerPixel) {
    return (std::uint64_t{width} * bitsPerPixel + 31) / 32 * 4;
}

// Bytes of the buffer for a delivered DIB of that width, height and depth (1, 4, 8, 24 or
// 32 bits per pixel). 0 for a size or depth the library never delivers: a width or height of
// 0 or less or above ZQPMFCNV_MAX_DIMENSION, another depth, or a DIB larger than
// ZQPMFCNV_MAX_DIB_BYTES.
constexpr std::uint64_t ZqPmFcnvDibBufferSize(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
    if (width <= 0 || height <= 0 || width > ZQPMFCNV_MAX_DIMENSION || height > ZQPMFCNV_MAX_DIMENSION) return 0;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return 0;
    const std::uint64_t header = 40;
    const std::uint64_t colourTable = bitsPerPixel <= 8 ? (std::uint64_t{4} << bitsPerPixel) : 0;
    const std::uint64_t rows = ZqPmFcnvDibRowBytes(static_cast<std::uint32_t>(width),
                                                   static_cast<std::uint32_t>(bitsPerPixel)) *
                               static_cast<std::uint64_t>(height);
    // The limit counts the colour table the page really has, which may be shorter than the
    // full one sized here: test it without the table so that no deliverable page reads as 0.
    return header + rows <= ZQPMFCNV_MAX_DIB_BYTES ? header + colourTable + rows : 0;
}

// The limit is tested on header and rows: the widest 8-bit page of 4098 rows still fits,
// although with the full colour table it would not; one row more, and the rows alone pass.
static_assert(ZqPmFcnvDibBufferSize(262016, 4098, 8) == 40 + 1024 + std::uint64_t{262016} * 4098,
              "a page whose header and rows fit is deliverable");
static_assert(ZqPmFcnvDibBufferSize(262016, 4099, 8) == 0, "rows past the limit");
static_assert(ZqPmFcnvDibBufferSize(8192, 32767, 32) != 0 && ZqPmFcnvDibBufferSize(8192, 32768, 32) == 0,
              "the limit at 32 bits");
