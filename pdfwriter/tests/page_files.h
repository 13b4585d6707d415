// Page files made at test time, as the toolkit writes them: JPEG files (gray, colour,
// Adobe CMYK) with libjpeg and bilevel Group 3 TIFF files with libtiff.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfwriter_test {

// Interleaved 8-bit samples, top row first.
struct Raster {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> samples;
    std::uint8_t At(int x, int y, int c) const { return samples[(static_cast<std::size_t>(y) * width + x) * components + c]; }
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
// Text-like strokes and blocks.
Bilevel MakeDocument(int width, int height, unsigned seed);
Bilevel Solid(int width, int height, bool black);

bool WriteJpeg(const std::string& path, const Raster& raster, int quality, int dpi);
bool DecodeJpeg(const std::string& path, Raster& raster);

struct TiffOptions {
    std::uint32_t t4Options = 0;      // 4: fill bits, so end-of-line codes end on byte boundaries
    std::uint16_t photometric = 0;    // 0: min-is-white, 1: min-is-black
    std::uint16_t compression = 3;    // 3: CCITT Group 3
    std::uint32_t rowsPerStrip = 0;   // 0: one strip
    int dpi = 200;
};
bool WriteBilevelTiff(const std::string& path, const Bilevel& image, const TiffOptions& options);
// The coded bytes of strip 0, as stored in the file.
std::vector<std::uint8_t> RawStrip(const std::string& path);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace pdfwriter_test
