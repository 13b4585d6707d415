// The layout of a JPEG file, walked from its markers without decoding it: what a PDF page
// needs to embed the file as it stands, and whether its data matches its headers (every
// table a scan uses is defined, every component is coded, the coded data is not shorter
// than the image it declares can take, the file is not cut before its end marker). The
// writer checks its JPEG page files with it; the library uses it to choose which source
// files go into a document unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zqpdf {

struct JpegLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;  // 1 (gray), 3 or 4 (CMYK)
    bool adobe = false;            // an Adobe marker: four components are inverted CMYK
};

// True for a complete baseline, extended sequential or progressive Huffman-coded JPEG of
// 8-bit samples and 1, 3 or 4 components, the kinds every PDF reader draws; false for any
// other coding (arithmetic, lossless, hierarchical, 12-bit) and for a file whose data does
// not match its headers.
bool ReadJpegLayout(const std::uint8_t* bytes, std::size_t size, JpegLayout& layout);

}  // namespace zqpdf
