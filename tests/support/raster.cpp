/*
 * Draws repeatable test images: the same arguments give the same samples on every run. The
 * pictures and ramps come from integer arithmetic on the coordinates, while MakeDocument draws its
 * words from a generator started with the caller's seed.
 */
#include "raster.h"

#include <algorithm>
#include <random>

namespace zqsupport {

Raster MakePicture(int width, int height, int components) {
    Raster r(width, height, components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Tiles of 16 pixels whose column and row numbers add up to a multiple of five form
            // diagonal bands with hard edges.
            const bool block = (x / 16 + y / 16) % 5 == 0;
            for (int c = 0; c < components; ++c) {
                // The max avoids dividing by zero on one-pixel sides. For the first three channels
                // the weights add up to 4, so v peaks at 255; the fourth has weights 4 and 3, can
                // reach 446, and wraps in the mask below.
                int v = (x * 255 / std::max(1, width - 1) * (c + 1) + y * 255 / std::max(1, height - 1) * (3 - c % 3)) / 4;
                if (block) v = 255 - v / 2;
                r.At(x, y, c) = static_cast<std::uint8_t>(v & 0xFF);
            }
        }
    return r;
}

Bilevel MakeDocument(int width, int height, unsigned seed) {
    Bilevel b{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
    std::mt19937 rng(seed);
    // Lines of "words": runs of black of random length, with gaps.
    for (int line = 2; line + 8 < height; line += 12)
        for (int x = 2; x < width - 2;) {
            const int word = 3 + static_cast<int>(rng() % 20);
            for (int y = line; y < line + 7; ++y)
                for (int i = x; i < std::min(width - 2, x + word); ++i)
                    if ((rng() % 5) != 0) b.black[static_cast<std::size_t>(y) * width + i] = 1;
            x += word + 2 + static_cast<int>(rng() % 6);
        }
    // A frame touching the edges, so the first and last columns and rows are checked too.
    for (int x = 0; x < width; ++x) b.black[x] = b.black[static_cast<std::size_t>(height - 1) * width + x] = 1;
    for (int y = 0; y < height; ++y) b.black[static_cast<std::size_t>(y) * width] = b.black[static_cast<std::size_t>(y) * width + width - 1] = 1;
    return b;
}

Bilevel Solid(int width, int height, bool black) {
    return Bilevel{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, black ? 1 : 0)};
}

int RampSample(int x, int y, int channel) {
    const int ramp = (x * 7 + y * 3 + channel * 60) % 256;
    // The product wraps in unsigned arithmetic; its top bits, masked, give 0 to 7.
    const int texture = ((x * 131 + y * 71 + channel * 17) * 2654435761u >> 28) & 7;
    // Ramp and texture together can reach 262.
    return std::min(255, ramp + texture);
}

Raster MakeRamp(int width, int height, int components) {
    Raster r(width, height, components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) r.At(x, y, c) = static_cast<std::uint8_t>(RampSample(x, y, c));
    return r;
}

}  // namespace zqsupport
