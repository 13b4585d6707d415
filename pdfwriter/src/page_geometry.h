// Where a page's image goes: the page size from pixels and resolution, or an A4 page with
// the image scaled to fit and centred.
#pragma once

#include <cstdint>

namespace zqpdf {

constexpr double kA4Width = 595;
constexpr double kA4Height = 842;

struct PagePlacement {
    double pageWidth;    // points
    double pageHeight;
    double imageX;       // lower-left corner of the image on the page
    double imageY;
    double imageWidth;
    double imageHeight;
};

// Resolutions of 0 or less take the default resolution.
PagePlacement PlacePage(std::int32_t width, std::int32_t height, std::int32_t xResolution,
                        std::int32_t yResolution, bool a4);

}  // namespace zqpdf
