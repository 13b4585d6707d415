// Size limit and resolution helpers.
#include <cmath>

#include "zqdib/dib.h"

namespace zqdib {

// Gates an image's dimensions, depth and palette against the size limits, and converts resolution
// between dots per inch and pixels per metre, where non-positive input gives 0.
Status CheckImageSize(std::int64_t width, std::int64_t height, int bitsPerPixel, int paletteSize) {
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || paletteSize < 0) return Status::Corrupt;
    if (width > kMaxDimension || height > kMaxDimension) return Status::TooLarge;
    if (PackedDibSize(width, height, bitsPerPixel, paletteSize) > kMaxDibBytes) return Status::TooLarge;
    return Status::Ok;
}

std::int32_t DpiToPelsPerMeter(std::int32_t dpi) {
    if (dpi <= 0) return 0;
    // Rounding matters: 72 dpi is 2834.65 and becomes 2835, which converts back to 72.
    return static_cast<std::int32_t>(std::lround(dpi / 0.0254));
}

std::int32_t PelsPerMeterToDpi(std::int32_t pelsPerMeter) {
    if (pelsPerMeter <= 0) return 0;
    return static_cast<std::int32_t>(std::lround(pelsPerMeter * 0.0254));
}

}  // namespace zqdib
