// One page of a TIFF file in memory, opened and classified: how its samples become the
// rows of a DIB and at which depth. Reading the description and decoding share it, so the
// depth that the description reports is the depth that decoding delivers.
#pragma once

#include <cstdint>
#include <vector>

#include "file/codecs/tiff_io.h"

namespace ltkit {

// Where a page's colours come from.
enum class TiffSource {
    Gray,      // min-is-black or min-is-white samples, optionally with alpha
    Palette,   // indices into the file's colour map
    Rgb,       // red, green, blue, optionally with alpha (also JPEG-coded YCbCr, as RGB)
    Cmyk,      // separated ink values
    Rendered,  // anything else libtiff can turn into RGBA (YCbCr, CIE L*a*b*, LogLuv ...)
};

struct TiffPageLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t planarConfig = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    bool tiled = false;
    TiffSource source = TiffSource::Gray;
    bool minIsWhite = false;
    bool hasAlpha = false;
    bool associatedAlpha = false;       // colour samples premultiplied by the alpha
    int colorSamples = 1;               // samples before the alpha sample
    std::vector<RGBQUAD> colorMap;      // Palette: every index the sample depth can hold
    ImageHeader header;                 // what the sink receives
};

// An opened file positioned on the wanted page. The stream and diagnostics live here
// because the libtiff handle points at them.
struct TiffPage {
    TiffMemoryStream stream;
    TiffDiagnostics diagnostics;
    TiffPtr tif;
    int pageCount = 0;
    TiffPageLayout layout;
};

// True when the first bytes are a TIFF or BigTIFF header.
bool IsTiffSignature(const std::uint8_t* head, std::size_t size);

// Opens `file`, walks the raw directory chain (a loop or a broken link refuses the file),
// selects page `page` (from 1) and classifies it. Returns a status.
int OpenTiffPage(ByteSpan file, int page, TiffPage& out);

// Writes the page's pixels into the sink (Begin included). Returns a status.
int DecodeTiffPage(TiffPage& page, ImageSink& sink);

}  // namespace ltkit
