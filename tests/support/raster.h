// Images that tests, benchmarks and the sample maker draw and hand to the fixture writers:
// 8-bit samples, interleaved, top row first; bilevel images one byte per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zqsupport {

// Rows of samples somewhere in memory: what the file writers read.
struct RasterView {
    const std::uint8_t* samples = nullptr;
    int width = 0;
    int height = 0;
    int components = 1;
    std::size_t stride = 0;  // bytes from one row to the next
    const std::uint8_t* Row(int y) const { return samples + static_cast<std::size_t>(y) * stride; }
};

// Interleaved 8-bit samples (1 gray, 3 RGB or BGR, 4 CMYK or RGBA), rows packed, top first.
struct Raster {
    int width = 0;
    int height = 0;
    int components = 1;
    std::vector<std::uint8_t> samples;

    Raster() = default;
    Raster(int w, int h, int c, std::vector<std::uint8_t> s) : width(w), height(h), components(c), samples(std::move(s)) {}
    // Every sample `fill`.
    Raster(int w, int h, int c, std::uint8_t fill = 0)
        : width(w), height(h), components(c), samples(static_cast<std::size_t>(w) * h * c, fill) {}

    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * components; }
    std::size_t Index(int x, int y, int c) const { return static_cast<std::size_t>(y) * RowBytes() + static_cast<std::size_t>(x) * components + c; }
    std::uint8_t At(int x, int y, int c) const { return samples[Index(x, y, c)]; }
    std::uint8_t& At(int x, int y, int c) { return samples[Index(x, y, c)]; }
    std::uint8_t* Row(int y) { return samples.data() + static_cast<std::size_t>(y) * RowBytes(); }
    const std::uint8_t* Row(int y) const { return samples.data() + static_cast<std::size_t>(y) * RowBytes(); }
    operator RasterView() const { return RasterView{samples.data(), width, height, components, RowBytes()}; }
};

// One byte per pixel, 1 for black, top row first.
struct Bilevel {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> black;
    bool IsBlack(int x, int y) const { return black[static_cast<std::size_t>(y) * width + x] != 0; }
};

// A smooth picture with some edges: what a scanned photo looks like to JPEG. With 4
// components the samples are inverted inks, as Adobe's CMYK JPEGs store them.
Raster MakePicture(int width, int height, int components);
// Text-like strokes and blocks in a frame that touches every edge.
Bilevel MakeDocument(int width, int height, unsigned seed);
Bilevel Solid(int width, int height, bool black);

// A smooth ramp with a little texture, in 0..255: one sample of channel `channel`.
int RampSample(int x, int y, int channel);
// A width x height image of RampSample with `components` channels.
Raster MakeRamp(int width, int height, int components);

}  // namespace zqsupport
