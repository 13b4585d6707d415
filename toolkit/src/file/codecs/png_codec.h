// Limits and encoder settings of the PNG codec, shared with its tests and benchmark.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>

namespace ltkit {

// Longest side accepted on load and save (the JPEG format's own bound is 65500; a 1200 dpi
// A0 page is 56173 pixels tall). Larger sides are refused with ERROR_IMAGE_TOO_LARGE before
// libpng reads further; the same bound goes to png_set_user_limits.
constexpr std::uint32_t kPngMaxSide = 65535;

// Largest ancillary chunk libpng may allocate (text, ICC profiles): 8 MB.
constexpr png_alloc_size_t kPngMaxChunkBytes = 8u << 20;

// Deflate's best ratio is 1032:1; with this bound a file whose data cannot fill the rows it
// declares is refused before the image memory is taken.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

// Encoder settings. libpng's defaults (zlib level 6, adaptive choice among all five filters
// for every row) spend most of their time in the filter heuristic and deflate's lazy
// matching. On an A4 300 dpi colour page (bench/toolkit_codec_bench.cpp) zlib level 2 with
// the Up filter alone costs about a fifth of the default time for a file a few per cent
// larger; the benchmark prints both figures.
constexpr int kPngZlibLevel = 2;
constexpr int kPngFilters = PNG_FILTER_UP;

// Output is collected and written to the file in pieces of this size.
constexpr std::size_t kPngWriteBufferBytes = 1u << 20;

}  // namespace ltkit
