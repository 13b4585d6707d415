/*
 * Computes where the parts of a packed DIB lie: header, colour masks, colour table, then pixels.
 * DibBitsOffset and DibByteSize add up the same parts from the header, while EstimateDibSize works
 * from bare dimensions before a DIB exists. Sums use 64 bits, and a size of 0 means that no usable
 * size can be given.
 */
#include "dib_layout.h"

#include <cstdlib>
#include <cstring>

#include "ZqPmFcnvDibSize.h"
#include "winapi.h"

namespace fcnv {

namespace {

// Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8
// units, so 32 bytes.
std::uint64_t RowBytes(std::uint64_t width, std::uint64_t bits) { return (width * bits + 31) / 32 * 4; }

BITMAPINFOHEADER ReadHeader(const std::uint8_t* dib) {
    BITMAPINFOHEADER header;
    // Copied out because the byte pointer need not be aligned for the structure.
    std::memcpy(&header, dib, sizeof header);
    return header;
}

std::uint64_t ColourEntries(const BITMAPINFOHEADER& header) {
    // A count of 0 means the full table for the depth: 256 entries at 8 bits, 2 at 1 bit, none
    // above 8.
    if (header.biClrUsed != 0) return header.biClrUsed;
    return header.biBitCount <= 8 ? (std::uint64_t{1} << header.biBitCount) : 0;
}

std::uint64_t MaskBytes(const BITMAPINFOHEADER& header) {
    // Only the 40-byte header is followed by three separate 4-byte masks; larger headers hold them
    // inside biSize, and adding 12 would count them twice.
    return header.biSize == sizeof(BITMAPINFOHEADER) && header.biCompression == BI_BITFIELDS ? 12 : 0;
}

}  // namespace

std::uint64_t EstimateDibSize(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || width > ZQPMFCNV_MAX_DIMENSION || height > ZQPMFCNV_MAX_DIMENSION) return 0;
    // Any other depth is sized as 32 bits, so a request for 16 gets the larger figure.
    const bool delivered = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 24;
    return ZqPmFcnvDibBufferSize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                 delivered ? bitsPerPixel : 32);
}

// Needs a complete, plausible header, as nothing is checked here. A 16-bit DIB with a 40-byte
// header, masks and no colour table gives 40 + 12 + 0 = 52.
std::size_t DibBitsOffset(const std::uint8_t* dib) {
    const BITMAPINFOHEADER header = ReadHeader(dib);
    return static_cast<std::size_t>(header.biSize + MaskBytes(header) + 4 * ColourEntries(header));
}

std::size_t DibByteSize(const std::uint8_t* dib, std::size_t available) {
    if (dib == nullptr || available < sizeof(BITMAPINFOHEADER)) return 0;
    const BITMAPINFOHEADER header = ReadHeader(dib);
    // A negative height is allowed, as it marks rows stored top-down. The limits on depth and
    // colour count keep the shift and the table size small.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > available || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biBitCount == 0 || header.biBitCount > 32 || header.biClrUsed > 65536)
        return 0;
    std::uint64_t pixels = 0;
    // Run-length data has no fixed row size, so its stored length is used; if that is 0, the
    // uncompressed size stands in.
    if ((header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4) && header.biSizeImage != 0) {
        pixels = header.biSizeImage;
    } else {
        // Widened before taking the absolute value, since the lowest 32-bit height has no positive
        // counterpart in 32 bits.
        const std::uint64_t height = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(header.biHeight)));
        pixels = RowBytes(static_cast<std::uint64_t>(header.biWidth), header.biBitCount) * height;
    }
    const std::uint64_t total = header.biSize + MaskBytes(header) + 4 * ColourEntries(header) + pixels;
    // Surplus bytes after the DIB are accepted; a DIB that claims more than the buffer holds
    // yields 0.
    return total <= available ? static_cast<std::size_t>(total) : 0;
}

}  // namespace fcnv
