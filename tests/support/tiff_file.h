// TIFF fixtures written with libtiff itself: one directory per page, rows handed over one at
// a time, every tag stated by the caller (a tag left unset is not written).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raster.h"

namespace zqsupport {

struct TiffPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = 1;    // PHOTOMETRIC_*; 1: min-is-black
    std::uint16_t compression = 1;    // COMPRESSION_*; 1: none
    std::uint32_t rowsPerStrip = 0;   // 0: one strip
    std::optional<std::uint16_t> fillOrder;
    std::optional<std::uint32_t> group3Options;
    std::optional<std::uint16_t> planarConfig;
    std::vector<std::uint16_t> extraSamples;  // EXTRASAMPLE_* of the samples past the colour
    float dpi = 0;                            // X/YResolution in inches; 0: no resolution tags
    bool subfilePage = false;  // SubfileType: a page of a multi-page document
    bool pageNumber = false;   // PageNumber: this page's index and the file's page count
    // Fills row y (TIFFScanlineSize bytes, samples packed as the tags say).
    std::function<void(std::uint32_t y, std::uint8_t* row)> rows;
};

// A page of 1-bit samples, its rows still to be given.
TiffPage OneBitTiffPage(std::uint32_t width, std::uint32_t height, std::uint16_t photometric, std::uint16_t compression);
// A page of 1-bit samples from a bilevel image (kept alive by the caller until written): a set bit is black for min-is-white, white
// for min-is-black.
TiffPage BilevelTiffPage(const Bilevel& image, std::uint16_t photometric, std::uint16_t compression);
// A page of 8-bit samples straight from the raster (kept alive by the caller until written).
TiffPage RasterTiffPage(const Raster& raster, std::uint16_t photometric);

// Writes the pages into a new file, in Intel byte order or Motorola (bigEndian); false when
// libtiff refused any of it.
bool WriteTiff(const std::string& path, const std::vector<TiffPage>& pages, bool bigEndian = false);

}  // namespace zqsupport
