// The TIFF wrapper of an extracted CCITT page image: a little-endian header with one image
// file directory of 17 entries, 234 bytes, followed by the PDF stream's coded data with the
// bit order of every byte reversed (declared as fill order 2).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zq {

struct CcittTiffHeader {
    static constexpr std::size_t kSize = 234;
    // Where the per-image values go, each a 32-bit little-endian number.
    static constexpr std::size_t kWidthOffset = 30;
    static constexpr std::size_t kHeightOffset = 42;
    static constexpr std::size_t kRowsPerStripOffset = 138;
    static constexpr std::size_t kByteCountOffset = 150;
    // The two resolution rationals, 200/1 each, in the spare bytes after the directory.
    static constexpr std::size_t kXResolutionOffset = 218;
    static constexpr std::size_t kYResolutionOffset = 226;

    // The template: width, height, rows per strip and byte count hold 255 in every byte.
    static const std::uint8_t kTemplate[kSize];

    // Copies the template to out and writes the image's values into it.
    static void Compose(std::uint8_t* out, std::uint32_t width, std::uint32_t height,
                        std::uint32_t dataLength);
};

// Replaces every byte by its bit reversal (bit 7 becomes bit 0 ...), in place.
void ReverseBitOrder(std::uint8_t* block, std::size_t length);

}  // namespace zq
