// The check of a packed DIB handed in by a caller: a BITMAPINFOHEADER, its colour table and
// the pixel rows in one block of known size.
#pragma once

#include <cstdint>

namespace zq {

// The address of the pixel bits, or null when the block cannot hold what its header
// describes: a block below 40 bytes, a header and colour table larger than the block, or
// pixel rows that do not fit behind them (row width padded to 4 bytes times the absolute
// height for uncompressed rows, biSizeImage for compressed ones). Colour count: biClrUsed
// when non-zero, else 2 to the power biBitCount up to 8 bits (so 0 bits counts one entry),
// else none; a 40-byte header with bit-field compression (3, or 6 with alpha) is followed
// by its three or four colour masks, which count like a colour table. Writers report the
// failure as -5.
const std::uint8_t* LocateDibBits(const std::uint8_t* dib, std::uint32_t size);

}  // namespace zq
