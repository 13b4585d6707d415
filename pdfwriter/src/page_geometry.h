// Where a page's image goes: the page size from pixels and resolution (within the size
// readers show), or an A4 page with the image scaled to fit and centred.
#pragma once

#include <cstdint>

namespace zqpdf {

constexpr double kA4Width = 595;
constexpr double kA4Height = 842;
// The longest page side, in points (200 inches), that PDF readers show whole.
constexpr double kMaxPageSide = 14400;

struct PagePlacement {
    double pageWidth;    // points
    double pageHeight;
    double imageX;       // lower-left corner of the image on the page
    double imageY;
    double imageWidth;
    double imageHeight;
};

// Resolutions of 0 or less take the default resolution. A page whose longer side would pass
// kMaxPageSide is scaled down to it.
PagePlacement PlacePage(std::int32_t width, std::int32_t height, std::int32_t xResolution,
                        std::int32_t yResolution, bool a4);

}  // namespace zqpdf
