// Images for the GDI, image-loading and XPS tests: DIBs made in memory from a pixel rule,
// written as packed DIBs or BMP files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "winapi.h"

namespace gdi_test {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A DIB: 40-byte header, colour table, bottom-up rows padded to 4 bytes.
struct Dib {
    // Width and height must be positive: the row arithmetic takes height as a plain count, with no
    // top-down sign.
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bits = 24;
    // Left empty at 24 and 32 bits, where the pixels hold the colours themselves.
    std::vector<RGBQUAD> palette;
    std::vector<std::uint8_t> pixels;

    // Rounds the row up to whole 32-bit words: 10 pixels at 1 bit give 41 / 32 = 1 word, 4 bytes;
    // at 24 bits 271 / 32 = 8 words, 32 bytes.
    std::size_t Stride() const { return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4; }
    // The top row is stored last: with height 4, y = 0 starts 3 strides into pixels and y = 3 at
    // offset 0.
    std::uint8_t* RowFromTop(int y) { return pixels.data() + (height - 1 - y) * Stride(); }
    const std::uint8_t* RowFromTop(int y) const {
        return pixels.data() + (height - 1 - y) * Stride();
    }

    Rgb At(int x, int y) const {
        const std::uint8_t* row = RowFromTop(y);
        // Bytes lie in blue, green, red order, so they are read backwards into Rgb.
        if (bits == 24) return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        if (bits == 32) return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
        const int perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is in byte 1, shifted by 7
        // - 2 = 5; at 4 bits, x = 5 is the low half of byte 2.
        const int index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
        const RGBQUAD& c = palette[static_cast<std::size_t>(index)];
        return {c.rgbRed, c.rgbGreen, c.rgbBlue};
    }

    void SetIndex(int x, int y, int index) {
        std::uint8_t* row = RowFromTop(y);
        const int perByte = 8 / bits;
        const int shift = (perByte - 1 - x % perByte) * bits;
        const int mask = ((1 << bits) - 1) << shift;
        // Clears the pixel's old bits before setting the new ones and keeps its neighbours. The
        // index must be below 1 << bits, or it spills into the pixels beside it.
        row[x / perByte] = static_cast<std::uint8_t>((row[x / perByte] & ~mask) | (index << shift));
    }

    // For 24 and 32 bits only; paletted images go through SetIndex.
    void SetColour(int x, int y, Rgb c) {
        std::uint8_t* row = RowFromTop(y);
        const int n = bits / 8;
        row[n * x] = c.b;
        row[n * x + 1] = c.g;
        row[n * x + 2] = c.r;
        if (n == 4) row[n * x + 3] = 0;
    }

    BITMAPINFOHEADER Header() const {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = width;
        // A positive height marks the rows as bottom-up, the order RowFromTop relies on.
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bits);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(pixels.size());
        // In pixels per metre: 11811 x 0.0254 is about 300 dots per inch.
        h.biXPelsPerMeter = h.biYPelsPerMeter = 11811;
        h.biClrUsed = static_cast<DWORD>(palette.size());
        return h;
    }

    // Header, colour table and rows in one block.
    std::vector<std::uint8_t> Packed() const {
        const BITMAPINFOHEADER h = Header();
        std::vector<std::uint8_t> out(sizeof h + palette.size() * 4 + pixels.size());
        std::memcpy(out.data(), &h, sizeof h);
        // Without a palette data() may be null, which memcpy does not allow even for zero bytes.
        if (!palette.empty()) std::memcpy(out.data() + sizeof h, palette.data(), palette.size() * 4);
        std::memcpy(out.data() + sizeof h + palette.size() * 4, pixels.data(), pixels.size());
        return out;
    }

    std::vector<std::uint8_t> BmpFile() const {
        const std::vector<std::uint8_t> packed = Packed();
        BITMAPFILEHEADER f{};
        // Stored low byte first, this gives the letters BM that open a BMP file.
        f.bfType = 0x4D42;
        f.bfSize = static_cast<DWORD>(sizeof f + packed.size());
        // The rows start after both headers and the colour table: 14 + 40 + 2 x 4 = 62 for a
        // bilevel image.
        f.bfOffBits = static_cast<DWORD>(sizeof f + sizeof(BITMAPINFOHEADER) + palette.size() * 4);
        std::vector<std::uint8_t> out(sizeof f + packed.size());
        std::memcpy(out.data(), &f, sizeof f);
        std::memcpy(out.data() + sizeof f, packed.data(), packed.size());
        return out;
    }
};

inline RGBQUAD Quad(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Zeroes the reserved byte too, so that palettes compare equal byte for byte.
    RGBQUAD q{};
    q.rgbRed = r;
    q.rgbGreen = g;
    q.rgbBlue = b;
    return q;
}

// A colour picture: quadrants of red, green, blue and a grey ramp.
inline Dib ColourPicture(int width, int height, int bits = 24) {
    Dib d;
    d.width = width;
    d.height = height;
    d.bits = bits;
    // The loop below writes only real pixels, so this fill also gives the row padding a fixed
    // value.
    d.pixels.assign(d.Stride() * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            Rgb c{};
            if (!right && !bottom) c = {220, 30, 30};
            else if (right && !bottom) c = {30, 200, 40};
            else if (!right && bottom) c = {20, 40, 210};
            else {
                // The ramp runs over the full width, so this quadrant starts at mid grey: with
                // width 100, x = 50 gives 127 and x = 99 gives 252.
                const auto v = static_cast<std::uint8_t>(255 * x / width);
                c = {v, v, v};
            }
            d.SetColour(x, y, c);
        }
    }
    return d;
}

// A bilevel picture: a frame, a diagonal and a block, black on white (palette black, white)
// or with the palette swapped.
inline Dib BilevelPicture(int width, int height, bool whiteFirst = false) {
    Dib d;
    d.width = width;
    d.height = height;
    d.bits = 1;
    d.palette = whiteFirst ? std::vector<RGBQUAD>{Quad(255, 255, 255), Quad(0, 0, 0)}
                           : std::vector<RGBQUAD>{Quad(0, 0, 0), Quad(255, 255, 255)};
    // Ink follows the palette order, so both variants show the same picture with inverted bits.
    const int black = whiteFirst ? 1 : 0;
    d.pixels.assign(d.Stride() * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The frame is a tenth of each side, rounded down, so it vanishes on a side shorter
            // than 10 pixels. At 200 x 100 the diagonal covers two columns per row: x = 50 and x =
            // 51 both give y = 25.
            const bool ink = x < width / 10 || y < height / 10 || x >= width - width / 10 ||
                             (x * height / width == y) ||
                             (x > width / 3 && x < width / 2 && y > height / 2 && y < 3 * height / 4);
            d.SetIndex(x, y, ink ? black : 1 - black);
        }
    }
    return d;
}

// Paletted picture of 4 or 8 bits: vertical bands of the palette's colours.
inline Dib PalettedPicture(int width, int height, int bits) {
    Dib d;
    d.width = width;
    d.height = height;
    d.bits = bits;
    const int colours = 1 << bits;
    for (int i = 0; i < colours; ++i) {
        // The casts wrap modulo 256: i = 7 gives red 259 - 256 = 3.
        d.palette.push_back(Quad(static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
                                 static_cast<std::uint8_t>(i * 5)));
    }
    d.pixels.assign(d.Stride() * height, 0);
    for (int y = 0; y < height; ++y) {
        // Adding y moves the bands by one colour per row, and the modulo keeps the index within
        // the palette. At 4 bits and width 160, x = 25 and y = 3 give 2 + 3 = 5.
        for (int x = 0; x < width; ++x) d.SetIndex(x, y, (x * colours / width + y) % colours);
    }
    return d;
}

using zqsupport::WriteBytes;

// Turns each char into one UTF-16 unit without decoding, so the text must be ASCII.
inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace gdi_test
