// Type codes of the output operations.
#include "common/type_codes.h"

#include "frame/toolkit_records.h"
#include "winapi.h"

namespace zq {

std::int32_t GetToolkitFormat(ImgFileType type, std::int32_t typeOption) {
    switch (type) {
        case IMG_FILE_BMP: return kFormatBmp;
        case IMG_FILE_PNG: return kFormatPng;
        case IMG_FILE_JPEG: return kFormatJpeg;
        // The option is read for TIFF alone, and any non-zero value, negative included, selects
        // 17; PNG with option 1 still gives 75.
        case IMG_FILE_TIFF: return typeOption != 0 ? kFormatTiffCompressed : kFormatTiff;
        default: return kFormatNone;
    }
}

std::int32_t GetQualityFactor(ImgFileType type, std::int32_t level) {
    // The type is tested before the level, so PNG at level 5 gives 0, not 120.
    if (type != IMG_FILE_JPEG) return 0;
    switch (level) {
        case 1: return 10;
        case 2: return 20;
        case 3: return 50;
        case 4: return 80;
        case 5: return 120;
        // An out-of-range level such as 0 or 9 gets the same factor as level 3 and is not reported
        // as an error.
        default: return 50;
    }
}

const WCHAR* GetTypeExtension(ImgFileType type) {
    switch (type) {
        case IMG_FILE_BMP: return WIDE("bmp");
        case IMG_FILE_PNG: return WIDE("png");
        case IMG_FILE_JPEG: return WIDE("jpg");
        case IMG_FILE_TIFF: return WIDE("tif");
        case IMG_FILE_PDF: return WIDE("pdf");
        // PDF and XPS have extensions although their format code is 0, so a non-empty extension
        // does not mean the toolkit can save the type.
        case IMG_FILE_XPS: return WIDE("xps");
        default: return WIDE("");
    }
}

}  // namespace zq
