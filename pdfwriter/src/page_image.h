// The image of one page as the document embeds it: its size, the dictionary entries that
// tell a reader how to decode it, and the coded bytes, taken unchanged from the page file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zqpdf {

struct PageImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Entries of the image dictionary after /Width and /Height, e.g.
    // "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode".
    std::string decodeEntries;
    // The page file's bytes; the embedded data is `size` bytes at `offset`, preceded by
    // `leadingZeros` zero bytes.
    std::vector<std::uint8_t> file;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t leadingZeros = 0;

    std::size_t EmbeddedSize() const { return leadingZeros + size; }
};

// A JPEG file (gray, colour or CMYK; baseline, extended or progressive). False when the
// bytes are not such a file.
bool ParseJpegPage(std::vector<std::uint8_t> file, PageImage& image);

// A bilevel TIFF whose one strip holds CCITT Group 3 one-dimensional data, embedded as it
// is, or with `group4` decoded and coded again as Group 4. False when the bytes are not such
// a file (or do not decode).
bool ParseCcittPage(std::vector<std::uint8_t> file, bool group4, PageImage& image);

}  // namespace zqpdf
