// The argument record of the page-image queries of the PDF reader, and the image kinds.
#pragma once

#include <cstdint>

#include "winapi.h"

namespace zq {

enum PdfImageKind : std::int32_t {
    PDF_IMAGE_NONE = 0,
    PDF_IMAGE_JPEG = 1,   // filter /DCTDecode
    PDF_IMAGE_CCITT = 2,  // filter /CCITTFaxDecode, one-dimensional Group 3
};

struct PdfImageQuery {
    const WCHAR* path;           // in: the PDF file
    std::int32_t* width;         // out: /Width of the page's image
    std::int32_t* height;        // out: /Height
    std::int16_t* bitsPerPixel;  // out: /BitsPerComponent, 8 reported as 24
    std::int32_t page;           // in: from 1
    std::int32_t* pageCount;     // in: known count or -1; out: the count
};

}  // namespace zq
