// Depth conversion between the depths a DIB holds, and the reduction to 1 bit.
#pragma once

#include <cstdint>

#include "kernel/dib_block.h"
#include "kernel/image_ref.h"

namespace ltkit {

// Converts `source` to `bitsPerPixel` (1, 4, 8, 24, 32) into a new block. A 32-bit source
// holds straight alpha (255 opaque); every result but a 32-bit one is that image laid over
// white, so transparent parts come out white whatever colour lies under them.
// - 24, 32: palette colours expanded; a 32-bit result is opaque unless the source had alpha.
// - 1: Otsu's global threshold on the luminance of the image over white; palette black (0)
//   and white (1). A 1-bit source is copied as it is.
// - 4, 8: palette sources that fit keep their indices and palette; gray sources become a
//   gray ramp of luminance; colour sources map to a fixed palette (the 16 standard colours
//   at 4 bits, a 6x6x6 colour cube at 8 bits).
// The same depth is a copy.
int ConvertImage(const ImageRef& source, int bitsPerPixel, DibBlock* out);

// An 8-bit gray image with the 256-level ramp, each pixel its source luminance.
int ConvertToGray8(const ImageRef& source, DibBlock* out);

// True when every pixel of the image is gray (a gray palette, or R = G = B everywhere).
bool ImageIsGray(const ImageRef& source);

// Otsu's threshold of a 256-bin histogram: luminance above it is white. A histogram of one
// level (or none) gives 127.
int OtsuThreshold(const std::uint64_t histogram[256]);

// Copies the pixels of `source` into the block's image, which has the same shape.
void CopyPixels(const ImageRef& source, const MutableImageRef& target);

}  // namespace ltkit
