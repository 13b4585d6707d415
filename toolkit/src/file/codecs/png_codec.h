// Limits and encoder settings of the PNG codec, shared with its tests and benchmark.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>

namespace ltkit {

// Longest side accepted on load and save (the JPEG format's own bound is 65500; a 1200 dpi
// A0 page is 56173 pixels tall). Larger sides are refused with LTKIT_ERROR_IMAGE_TOO_LARGE before
// libpng reads further; the same bound goes to png_set_user_limits.
constexpr std::uint32_t kPngMaxSide = 65535;

// Largest ancillary chunk libpng may allocate (text, ICC profiles): 8 MB.
constexpr png_alloc_size_t kPngMaxChunkBytes = 8u << 20;

// Deflate's best ratio is 1032:1; with this bound a file whose data cannot fill the rows it
// declares is refused before the image memory is taken.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

// Encoder settings. libpng's defaults (zlib level 6, an adaptive choice among all five
// filters for every row) spend their time in the filter heuristic and deflate's lazy
// matching: about 2 s for an A4 300 dpi scanned colour page here. Zlib level 3 with the Up
// filter alone takes about a quarter of that and, on scanned pages (noise everywhere), gives
// the same size within a few per cent; on clean synthetic pages the file is larger in
// relative terms but small in absolute ones. bench/toolkit_codec_bench.cpp prints both.
constexpr int kPngZlibLevel = 3;
constexpr int kPngFilters = PNG_FILTER_UP;

// Output is collected and written to the file in pieces of this size.
constexpr std::size_t kPngWriteBufferBytes = 1u << 20;

}  // namespace ltkit
