// Views of images in DIB pixel layout, whatever holds them: row y counted from the top at
// top + y * stride (negative for the bottom-up rows of a DIB).
#pragma once

#include <cstddef>
#include <cstdint>

#include "winapi.h"

namespace ltkit {

struct ImageRef {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerPixel = 0;
    const RGBQUAD* palette = nullptr;
    int paletteSize = 0;
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
    const std::uint8_t* Row(std::int32_t y) const { return top + y * stride; }
};

struct MutableImageRef {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerPixel = 0;
    RGBQUAD* palette = nullptr;
    int paletteSize = 0;
    std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    std::uint8_t* Row(std::int32_t y) const { return top + y * stride; }
    ImageRef Const() const {
        return ImageRef{width, height, bitsPerPixel, palette, paletteSize, top, stride, 0, 0};
    }
};

// Palette index of pixel x in a 1, 4 or 8-bit row.
inline unsigned IndexAt(const std::uint8_t* row, std::int32_t x, int bits) {
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    default: return row[x];
    }
}

inline void SetIndex(std::uint8_t* row, std::int32_t x, int bits, unsigned index) {
    switch (bits) {
    case 1: {
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<std::uint8_t>(index ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? static_cast<std::uint8_t>((row[x >> 1] & 0xF0u) | (index & 0x0Fu))
                              : static_cast<std::uint8_t>((row[x >> 1] & 0x0Fu) | (index << 4));
        break;
    default: row[x] = static_cast<std::uint8_t>(index); break;
    }
}

// Luminance 0..255 of a colour (ITU-R BT.601 weights in fixed point).
inline unsigned Luminance(unsigned r, unsigned g, unsigned b) { return (r * 77u + g * 150u + b * 29u + 128u) >> 8; }

// True when every palette colour is gray (red = green = blue).
bool PaletteIsGray(const RGBQUAD* palette, int size);

// True when the palette is the gray ramp of its depth: entry i = i * 255 / (2^bits - 1).
bool PaletteIsGrayRamp(const RGBQUAD* palette, int size, int bits);

}  // namespace ltkit
