// The kernel module's operations behind its exported functions (see ltkit.h for each).
#pragma once

#include <cstdint>

#include "kernel/dib_block.h"
#include "ltkit.h"

namespace ltkit {

int ConvertFromDib(BitmapRecord* bitmap, std::uint32_t structSize, const BITMAPINFO* header,
                   const std::uint8_t* bits);
HGLOBAL ChangeToDib(BitmapRecord* bitmap, int type);
int AccessBitmap(BitmapRecord* bitmap);
int ReleaseBitmap(BitmapRecord* bitmap);
int GetBitmapRow(BitmapRecord* bitmap, std::uint8_t* buffer, std::int32_t row, std::uint32_t bytes);
int ColorResBitmap(BitmapRecord* source, BitmapRecord* destination, std::uint32_t structSize, int bitsPerPixel,
                   std::uint32_t flags, const RGBQUAD* palette, HANDLE userPalette, std::uint32_t colors,
                   LTKIT_CALLBACK callback, void* userData);

// Converts the record's image in place to bitsPerPixel (no change when it already has it).
int ConvertRecord(BitmapRecord* bitmap, int bitsPerPixel);

// Resamples the image to width x height by nearest neighbour into a new block.
int ResizeNearest(const ImageRef& source, std::int32_t width, std::int32_t height, DibBlock* out);

}  // namespace ltkit
