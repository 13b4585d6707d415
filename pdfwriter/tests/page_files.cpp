// Page files for the writer tests.
#include "page_files.h"

#include <cstdio>

#include <tiffio.h>

#include "tiff_file.h"

namespace pdfwriter_test {

// Writes bilevel TIFF files from the tests' options and reads back a file's first strip or its
// whole content for comparison; t4Options takes effect with Group 3 compression only.
bool WriteBilevelTiff(const std::string& path, const Bilevel& image, const TiffOptions& options) {
    zqsupport::TiffPage page = zqsupport::BilevelTiffPage(image, options.photometric, options.compression);
    page.fillOrder = FILLORDER_MSB2LSB;
    if (options.compression == COMPRESSION_CCITTFAX3) page.group3Options = options.t4Options;
    page.rowsPerStrip = options.rowsPerStrip;
    page.dpi = static_cast<float>(options.dpi);
    return zqsupport::WriteTiff(path, {page});
}

std::vector<std::uint8_t> RawStrip(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return bytes;
    const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(tif, 0));
    bytes.resize(static_cast<std::size_t>(size));
    // The raw read leaves the strip coded. A short or failed read gives an empty vector, the same
    // answer as a file that cannot be opened.
    if (TIFFReadRawStrip(tif, 0, bytes.data(), size) != size) bytes.clear();
    TIFFClose(tif);
    return bytes;
}

std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace pdfwriter_test
