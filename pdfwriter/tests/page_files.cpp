// Page files for the writer tests.
#include "page_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <tiffio.h>

namespace pdfwriter_test {

bool WriteBilevelTiff(const std::string& path, const Bilevel& image, const TiffOptions& options) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, options.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, options.photometric);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    if (options.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options.t4Options);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 options.rowsPerStrip ? options.rowsPerStrip : static_cast<std::uint32_t>(image.height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(options.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(options.dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<std::uint8_t> row(static_cast<std::size_t>((image.width + 7) / 8));
    bool ok = true;
    for (int y = 0; y < image.height && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < image.width; ++x) {
            const bool bit = options.photometric == PHOTOMETRIC_MINISWHITE ? image.IsBlack(x, y) : !image.IsBlack(x, y);
            if (bit) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

std::vector<std::uint8_t> RawStrip(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return bytes;
    const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(tif, 0));
    bytes.resize(static_cast<std::size_t>(size));
    if (TIFFReadRawStrip(tif, 0, bytes.data(), size) != size) bytes.clear();
    TIFFClose(tif);
    return bytes;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace pdfwriter_test
