// Sizes of packed DIBs: the buffer a load needs before it is made, and the bytes a
// delivered DIB actually occupies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fcnv {

// Bytes of the buffer a delivered DIB of that size and depth needs (ZqPmFcnvDibBufferSize).
// Depths the library does not deliver are sized as 32 bits. 0 when the size is unusable or
// larger than the library ever delivers.
std::uint64_t EstimateDibSize(std::int64_t width, std::int64_t height, int bitsPerPixel);

// Bytes that the DIB at the start of a buffer occupies, read from its header; 0 when the
// header is missing, inconsistent or describes more than the buffer holds.
std::size_t DibByteSize(const std::uint8_t* dib, std::size_t available);

// Offset of the pixel rows inside a packed DIB (header, bit masks, colour table).
std::size_t DibBitsOffset(const std::uint8_t* dib);

}  // namespace fcnv
