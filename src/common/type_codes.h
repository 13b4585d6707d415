// The output types' vocabulary: the file extension of each type, the toolkit's save format
// code and the JPEG quality factor the writers pass to it.
#pragma once

#include <cstdint>

#include "ZqPmFcnv.h"

namespace zq {

// Save format code for the type: 6 BMP, 75 PNG, 21 JPEG, TIFF 17 (type option non-zero) or
// 3 (zero); 0 for PDF, XPS and any other value (XPS is printed, never saved by the toolkit).
std::int32_t GetToolkitFormat(ImgFileType type, std::int32_t typeOption);

// Quality factor for L_SaveFile: JPEG levels 1..5 give 10, 20, 50, 80, 120, any other level
// 50; every other type 0.
std::int32_t GetQualityFactor(ImgFileType type, std::int32_t level);

// Extension without the dot ("bmp", "png", "jpg", "tif", "pdf", "xps"); empty for a type
// outside the table. The string is static.
const WCHAR* GetTypeExtension(ImgFileType type);

}  // namespace zq
