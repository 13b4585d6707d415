// Page files made at test time, as the toolkit writes them: JPEG files (gray, colour,
// Adobe CMYK) with libjpeg (tests/support) and bilevel Group 3 TIFF files with libtiff.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "jpeg_file.h"
#include "raster.h"

namespace pdfwriter_test {

using zqsupport::Bilevel;
using zqsupport::DecodeJpeg;
using zqsupport::JpegOptions;
using zqsupport::MakeDocument;
using zqsupport::MakePicture;
using zqsupport::Raster;
using zqsupport::Solid;
using zqsupport::WriteJpeg;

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

using zqsupport::ReadBytes;
using zqsupport::WriteBytes;
std::string ReadText(const std::string& path);  // the same bytes as text

}  // namespace pdfwriter_test
