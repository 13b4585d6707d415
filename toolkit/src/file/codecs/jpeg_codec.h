// Pieces of the JPEG codec that its tests and benchmark reach: the quality mapping, the
// EXIF resolution reader and the decoder's limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "file/codec.h"

namespace ltkit {

// The toolkit's quality factor f (1..255, more compression as it grows) to libjpeg's
// quality q (100..1): q = 100 - round((f - 1) * 99 / 254), so f 1 gives 100, 128 gives 50
// and 255 gives 1, never rising as f grows. f 0 takes libjpeg's default, 75 (as f 65
// does). Returns 0 for a factor outside 0..255.
int JpegQualityFromFactor(int qualityFactor);

// Default libjpeg quality, used for quality factor 0.
constexpr int kJpegDefaultQuality = 75;

// A progressive file with more scans than this is refused (a legitimate one has about ten;
// thousands of tiny scans would make the decoder spin).
constexpr int kJpegMaxScans = 500;

struct Resolution {
    std::int32_t x = 0;  // dots per inch, 0 when unknown
    std::int32_t y = 0;
};

// Reads X/YResolution and ResolutionUnit from the first IFD of an APP1 "Exif" payload (the
// marker's data, starting with "Exif\0\0"). Returns false when the payload gives none.
bool ReadExifResolution(const std::uint8_t* data, std::size_t size, Resolution* out);

// A JPEG stream's samples as stored, for readers that apply their own colour rules (PDF
// images): 1 (gray), 3 (RGB, from YCbCr or RGB) or 4 (CMYK or YCCK as CMYK, never inverted)
// components of 8 bits, rows top-down and packed. A frame of another size than `width` x
// `height` (the container's) is refused before decoding; `maxBytes` bounds the samples.
struct JpegSamples {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int components = 0;
    std::vector<std::uint8_t> data;
};
int DecodeJpegSamples(ByteSpan file, std::int32_t width, std::int32_t height, std::size_t maxBytes,
                      JpegSamples* out);

}  // namespace ltkit
