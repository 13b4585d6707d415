// Depth conversion. Every conversion reads the source one row at a time as B, G, R, A
// (palette sources through their palette) unless it can keep palette indices. Only a 32-bit
// result keeps the alpha; every other depth gets the image laid over white.
#include "kernel/convert.h"

#include <cstring>
#include <utility>
#include <vector>

#include "ltkit.h"

namespace ltkit {
namespace {

// The 16 standard colours of a 4-bit display palette.
constexpr RGBQUAD kStandard16[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};

// A colour sample of straight alpha laid over white: what the pixel looks like on a white
// page, and so what it becomes wherever the alpha is dropped. The colour under a fully
// transparent pixel means nothing and gives white.
inline std::uint8_t OverWhite(unsigned sample, unsigned alpha) {
    // Adding 127 rounds to nearest: sample 100 at alpha 128 gives (12800 + 32385 + 127) / 255 =
    // 177. Alpha 255 returns the sample unchanged and alpha 0 returns 255.
    return static_cast<std::uint8_t>((sample * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Row y of the source as B, G, R, A bytes, laid over white and opaque. (A 32-bit source
// converted to 32 bits is copied as it is and never comes here.)
void ExpandRow(const ImageRef& src, std::int32_t y, std::uint8_t* bgra) {
    const std::uint8_t* row = src.Row(y);
    switch (src.bitsPerPixel) {
    case 32:
        for (std::int32_t x = 0; x < src.width; ++x, row += 4, bgra += 4) {
            const unsigned a = row[3];
            bgra[0] = OverWhite(row[0], a); bgra[1] = OverWhite(row[1], a); bgra[2] = OverWhite(row[2], a);
            bgra[3] = 0xFF;
        }
        break;
    case 24:
        for (std::int32_t x = 0; x < src.width; ++x, row += 3, bgra += 4) {
            bgra[0] = row[0]; bgra[1] = row[1]; bgra[2] = row[2]; bgra[3] = 0xFF;
        }
        break;
    default:
        for (std::int32_t x = 0; x < src.width; ++x, bgra += 4) {
            const unsigned i = IndexAt(row, x, src.bitsPerPixel);
            const RGBQUAD c = static_cast<int>(i) < src.paletteSize ? src.palette[i] : RGBQUAD{0, 0, 0, 0};
            bgra[0] = c.rgbBlue; bgra[1] = c.rgbGreen; bgra[2] = c.rgbRed; bgra[3] = 0xFF;
        }
        break;
    }
}

// Luminance of row y, one byte per pixel.
void LuminanceRow(const ImageRef& src, std::int32_t y, const std::uint8_t* paletteLuma,
                  std::vector<std::uint8_t>& bgra, std::uint8_t* out) {
    // Palette sources need just one table lookup per pixel, so bgra stays untouched here;
    // paletteLuma must have been filled by PaletteLuminance first.
    if (src.bitsPerPixel <= 8) {
        const std::uint8_t* row = src.Row(y);
        for (std::int32_t x = 0; x < src.width; ++x) out[x] = paletteLuma[IndexAt(row, x, src.bitsPerPixel)];
        return;
    }
    // The default Alpha::Flatten applies, so a fully transparent pixel counts as white, luminance
    // 255. bgra must hold width * 4 bytes.
    ExpandRow(src, y, bgra.data());
    for (std::int32_t x = 0; x < src.width; ++x) {
        const std::uint8_t* p = &bgra[static_cast<std::size_t>(x) * 4];
        out[x] = static_cast<std::uint8_t>(Luminance(p[2], p[1], p[0]));
    }
}

// All 256 slots are filled, even for a shorter palette, so an index read from a row of 8 bits or
// less cannot fall outside the table.
void PaletteLuminance(const ImageRef& src, std::uint8_t luma[256]) {
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD c = i < src.paletteSize ? src.palette[i] : RGBQUAD{0, 0, 0, 0};
        luma[i] = static_cast<std::uint8_t>(Luminance(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
}

// Carries size and resolution over from the source, so a conversion changes just the depth and the
// palette.
DibShape ShapeOf(const ImageRef& src, int bits, int paletteSize) {
    DibShape s;
    s.width = src.width;
    s.height = src.height;
    s.bitsPerPixel = bits;
    s.paletteSize = paletteSize;
    s.xResolution = src.xResolution;
    s.yResolution = src.yResolution;
    return s;
}

// Creates the block and locks it for the conversion body.
template <typename Body>
int Produce(const ImageRef& src, int bits, int paletteSize, const RGBQUAD* palette, DibBlock* out, Body body) {
    // Work goes into a local block, so a failed creation or lock leaves *out as it was and frees
    // the new memory.
    DibBlock block;
    const int status = block.Create(ShapeOf(src, bits, paletteSize));
    if (status != LTKIT_SUCCESS) return status;
    {
        // The inner scope ends the lock before the block is moved to the caller.
        LockedDib dib(block.Get());
        if (!dib.ok()) return LTKIT_ERROR_NO_MEMORY;
        const MutableImageRef target = dib.image();
        if (paletteSize > 0) std::memcpy(target.palette, palette, sizeof(RGBQUAD) * paletteSize);
        // The body receives zeroed rows, because Create allocates cleared memory; ToBilevel
        // depends on that.
        body(target);
    }
    *out = std::move(block);
    return LTKIT_SUCCESS;
}

std::vector<RGBQUAD> GrayRamp(int levels) {
    std::vector<RGBQUAD> ramp(static_cast<std::size_t>(levels));
    for (int i = 0; i < levels; ++i) {
        // Needs at least 2 levels, or the divisor is 0. With 16 levels the step is 17, so entry 5
        // is 85. PaletteIsGrayRamp tests for this same formula, so the two must change together.
        const auto v = static_cast<BYTE>(i * 255 / (levels - 1));
        ramp[i] = RGBQUAD{v, v, v, 0};
    }
    return ramp;
}

// Reads the source twice: the first pass builds the luminance histogram from which OtsuThreshold
// picks the cut, the second compares each pixel with it. Both use LuminanceRow, so the threshold
// is applied to exactly the values it was computed from.
int ToBilevel(const ImageRef& src, DibBlock* out) {
    std::uint8_t paletteLuma[256];
    PaletteLuminance(src, paletteLuma);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(src.width) * 4);
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(src.width));
    std::uint64_t histogram[256] = {};
    for (std::int32_t y = 0; y < src.height; ++y) {
        LuminanceRow(src, y, paletteLuma, bgra, luma.data());
        // luma is exactly one pixel row long, so row padding never enters the histogram.
        for (std::uint8_t v : luma) ++histogram[v];
    }
    const int threshold = OtsuThreshold(histogram);
    const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    return Produce(src, 1, 2, palette, out, [&](const MutableImageRef& t) {
        for (std::int32_t y = 0; y < src.height; ++y) {
            LuminanceRow(src, y, paletteLuma, bgra, luma.data());
            std::uint8_t* row = t.Row(y);
            // Only white pixels are written, since the bits start at 0, which is black in this
            // palette. Pixel 10 lands in byte 1 with mask 0x80 >> 2 = 0x20.
            for (std::int32_t x = 0; x < src.width; ++x)
                if (luma[x] > threshold) row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
        }
    });
}

// Repacks the indices without looking at colours, so the source palette must fit the new depth;
// ConvertImage checks that before calling. Index 11 of a 12-colour 8-bit image stays 11 at 4 bits.
int KeepIndices(const ImageRef& src, int bits, DibBlock* out) {
    return Produce(src, bits, src.paletteSize, src.palette, out, [&](const MutableImageRef& t) {
        for (std::int32_t y = 0; y < src.height; ++y) {
            const std::uint8_t* s = src.Row(y);
            std::uint8_t* d = t.Row(y);
            for (std::int32_t x = 0; x < src.width; ++x) SetIndex(d, x, bits, IndexAt(s, x, src.bitsPerPixel));
        }
    });
}

// Scales luminance to the nearest ramp level. At 4 bits, luminance 100 gives (100 * 15 + 127) /
// 255 = 6, whose ramp entry is 102. At 8 bits the formula returns the luminance itself, which is
// what ConvertToGray8 relies on.
int ToGrayLevels(const ImageRef& src, int bits, DibBlock* out) {
    const int levels = 1 << bits;
    const std::vector<RGBQUAD> ramp = GrayRamp(levels);
    std::uint8_t paletteLuma[256];
    PaletteLuminance(src, paletteLuma);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(src.width) * 4);
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(src.width));
    return Produce(src, bits, levels, ramp.data(), out, [&](const MutableImageRef& t) {
        for (std::int32_t y = 0; y < src.height; ++y) {
            LuminanceRow(src, y, paletteLuma, bgra, luma.data());
            std::uint8_t* d = t.Row(y);
            for (std::int32_t x = 0; x < src.width; ++x)
                SetIndex(d, x, bits, (luma[x] * static_cast<unsigned>(levels - 1) + 127u) / 255u);
        }
    });
}

int ToFixedPalette(const ImageRef& src, int bits, DibBlock* out) {
    std::vector<RGBQUAD> palette;
    if (bits == 4) {
        palette.assign(std::begin(kStandard16), std::end(kStandard16));
    } else {
        // Blue varies fastest and red slowest, so a colour's index is 36 * r + 6 * g + b with
        // steps of 0 to 5. The index formula below depends on this loop order.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back(RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51),
                                              static_cast<BYTE>(r * 51), 0});
    }
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(src.width) * 4);
    return Produce(src, bits, static_cast<int>(palette.size()), palette.data(), out, [&](const MutableImageRef& t) {
        for (std::int32_t y = 0; y < src.height; ++y) {
            ExpandRow(src, y, bgra.data());
            std::uint8_t* d = t.Row(y);
            for (std::int32_t x = 0; x < src.width; ++x) {
                const std::uint8_t* p = &bgra[static_cast<std::size_t>(x) * 4];
                unsigned index = 0;
                if (bits == 8) {
                    // Each channel is rounded to the nearest of six steps of 51, with no palette
                    // search. Red 200, green 100, blue 0 become steps 4, 2 and 0, so the index is
                    // 144 + 12 + 0 = 156, the colour 204, 102, 0.
                    index = 36u * ((p[2] * 5u + 127u) / 255u) + 6u * ((p[1] * 5u + 127u) / 255u) + (p[0] * 5u + 127u) / 255u;
                } else {
                    // A best of -1 means no entry has been measured yet. The strict comparison
                    // below lets the lower index win a tie.
                    long best = -1;
                    for (unsigned i = 0; i < 16; ++i) {
                        const long dr = p[2] - palette[i].rgbRed, dg = p[1] - palette[i].rgbGreen, db = p[0] - palette[i].rgbBlue;
                        const long dist = dr * dr + dg * dg + db * db;
                        if (best < 0 || dist < best) { best = dist; index = i; }
                    }
                }
                SetIndex(d, x, bits, index);
            }
        }
    });
}

int ToTrueColour(const ImageRef& src, int bits, DibBlock* out) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(src.width) * 4);
    return Produce(src, bits, 0, nullptr, out, [&](const MutableImageRef& t) {
        for (std::int32_t y = 0; y < src.height; ++y) {
            std::uint8_t* d = t.Row(y);
            if (bits == 32) {
                ExpandRow(src, y, d);
                continue;
            }
            ExpandRow(src, y, bgra.data());
            for (std::int32_t x = 0; x < src.width; ++x, d += 3) std::memcpy(d, &bgra[static_cast<std::size_t>(x) * 4], 3);
        }
    });
}

}  // namespace

// Tries each level as the last dark one, keeping running sums so that the mean of either side
// comes without rescanning, and picks the cut with the largest between-class variance. With 10
// pixels at 50 and 10 at 200, cuts 50 to 199 score the same and the first, 50, is kept.
int OtsuThreshold(const std::uint64_t histogram[256]) {
    double total = 0, sumAll = 0;
    for (int i = 0; i < 256; ++i) {
        total += static_cast<double>(histogram[i]);
        sumAll += i * static_cast<double>(histogram[i]);
    }
    double weightBelow = 0, sumBelow = 0, best = -1;
    int threshold = 127;
    for (int t = 0; t < 256; ++t) {
        weightBelow += static_cast<double>(histogram[t]);
        // Skips levels before the first occupied one, where meanBelow would divide by zero.
        if (weightBelow == 0) continue;
        const double weightAbove = total - weightBelow;
        // Nothing lies above this level, so meanAbove would divide by zero. A single-level
        // histogram stops here before any comparison, which leaves the initial 127.
        if (weightAbove == 0) break;
        sumBelow += t * static_cast<double>(histogram[t]);
        const double meanBelow = sumBelow / weightBelow;
        const double meanAbove = (sumAll - sumBelow) / weightAbove;
        const double between = weightBelow * weightAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

// A palette image is judged by its table, not by its pixels, so one coloured entry that no pixel
// uses still makes it not gray. Deeper images are scanned until the first coloured pixel; alpha is
// ignored.
bool ImageIsGray(const ImageRef& src) {
    if (src.bitsPerPixel <= 8) return PaletteIsGray(src.palette, src.paletteSize);
    const int bytes = src.bitsPerPixel / 8;
    for (std::int32_t y = 0; y < src.height; ++y) {
        const std::uint8_t* p = src.Row(y);
        for (std::int32_t x = 0; x < src.width; ++x, p += bytes)
            if (p[0] != p[1] || p[1] != p[2]) return false;
    }
    return true;
}

void CopyPixels(const ImageRef& source, const MutableImageRef& target) {
    // The padded row length is copied, so source rows must be readable up to their 4-byte padding:
    // 12 bytes for a 24-bit row of 3 pixels. Going through Row lets the two images differ in
    // stride and row direction.
    const std::size_t bytes = StrideOf(source.width, source.bitsPerPixel);
    for (std::int32_t y = 0; y < source.height; ++y) std::memcpy(target.Row(y), source.Row(y), bytes);
}

int ConvertImage(const ImageRef& src, int bits, DibBlock* out) {
    if (src.width <= 0 || src.height <= 0 || src.top == nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    switch (bits) {
    case 1: case 4: case 8: case 24: case 32: break;
    default: return LTKIT_ERROR_BITS_PER_PIXEL;
    }
    // Tested first so that an image already in the wanted depth keeps its pixels and palette, and
    // a 1-bit source is not thresholded again.
    if (bits == src.bitsPerPixel)
        return Produce(src, bits, src.paletteSize, src.palette, out,
                       [&](const MutableImageRef& t) { CopyPixels(src, t); });
    if (bits >= 24) return ToTrueColour(src, bits, out);
    if (bits == 1) return ToBilevel(src, out);
    // Comes before the gray test because keeping indices loses no colour. An 8-bit image with 20
    // palette entries does not fit 4 bits and goes on to the gray or fixed-palette path.
    if (src.bitsPerPixel <= 8 && src.paletteSize <= (1 << bits)) return KeepIndices(src, bits, out);
    if (ImageIsGray(src)) return ToGrayLevels(src, bits, out);
    return ToFixedPalette(src, bits, out);
}

// Unlike ConvertImage at 8 bits, this remaps an 8-bit source too, so its palette always ends up as
// the gray ramp.
int ConvertToGray8(const ImageRef& src, DibBlock* out) {
    if (src.width <= 0 || src.height <= 0 || src.top == nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    return ToGrayLevels(src, 8, out);
}

}  // namespace ltkit
