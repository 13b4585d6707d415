// Page size and image placement.
#include "page_geometry.h"

#include <algorithm>

#include "zqimgpdf.h"

namespace zqpdf {

namespace {
// Converts pixel counts to points, 72 to the inch, and places the image on its page. Without A4
// the page is exactly as large as the image.
double Points(std::int32_t pixels, std::int32_t dpi) {
    if (dpi <= 0) dpi = ZQIMGPDF_DEFAULT_DPI;
    return static_cast<double>(pixels) * 72.0 / static_cast<double>(dpi);
}
}  // namespace

PagePlacement PlacePage(std::int32_t width, std::int32_t height, std::int32_t xResolution,
                        std::int32_t yResolution, bool a4) {
    double naturalWidth = Points(width, xResolution);
    double naturalHeight = Points(height, yResolution);
    // Readers clip or refuse a page longer than kMaxPageSide: such a page is made smaller
    // as a whole, its image keeping every pixel and its aspect.
    const double longest = std::max(naturalWidth, naturalHeight);
    if (longest > kMaxPageSide) {
        const double scale = kMaxPageSide / longest;
        const bool wide = naturalWidth >= naturalHeight;
        naturalWidth = wide ? kMaxPageSide : naturalWidth * scale;
        naturalHeight = wide ? naturalHeight * scale : kMaxPageSide;
    }
    if (!a4) return {naturalWidth, naturalHeight, 0, 0, naturalWidth, naturalHeight};
    const double scale = std::min(kA4Width / naturalWidth, kA4Height / naturalHeight);
    const double drawnWidth = naturalWidth * scale;
    const double drawnHeight = naturalHeight * scale;
    return {kA4Width, kA4Height, (kA4Width - drawnWidth) / 2, (kA4Height - drawnHeight) / 2, drawnWidth, drawnHeight};
}

}  // namespace zqpdf
