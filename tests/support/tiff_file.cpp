#include "tiff_file.h"

#include <algorithm>

#include <tiffio.h>

namespace zqsupport {

TiffPage OneBitTiffPage(std::uint32_t width, std::uint32_t height, std::uint16_t photometric, std::uint16_t compression) {
    TiffPage page;
    page.width = width;
    page.height = height;
    page.bitsPerSample = 1;
    page.photometric = photometric;
    page.compression = compression;
    return page;
}

TiffPage BilevelTiffPage(const Bilevel& image, std::uint16_t photometric, std::uint16_t compression) {
    TiffPage page = OneBitTiffPage(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                                   photometric, compression);
    page.rows = [&image, photometric](std::uint32_t y, std::uint8_t* row) {
        std::fill(row, row + (image.width + 7) / 8, std::uint8_t{0});
        for (int x = 0; x < image.width; ++x) {
            const bool black = image.IsBlack(x, static_cast<int>(y));
            if (photometric == PHOTOMETRIC_MINISWHITE ? black : !black)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    };
    return page;
}

TiffPage RasterTiffPage(const Raster& raster, std::uint16_t photometric) {
    TiffPage page;
    page.width = static_cast<std::uint32_t>(raster.width);
    page.height = static_cast<std::uint32_t>(raster.height);
    page.samplesPerPixel = static_cast<std::uint16_t>(raster.components);
    page.photometric = photometric;
    page.rows = [&raster](std::uint32_t y, std::uint8_t* row) {
        std::copy_n(raster.Row(static_cast<int>(y)), raster.RowBytes(), row);
    };
    return page;
}

bool WriteTiff(const std::string& path, const std::vector<TiffPage>& pages, bool bigEndian) {
    TIFF* tif = TIFFOpen(path.c_str(), bigEndian ? "wb" : "w");
    if (tif == nullptr) return false;
    bool ok = true;
    for (std::size_t index = 0; index < pages.size() && ok; ++index) {
        const TiffPage& page = pages[index];
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
        if (page.fillOrder) TIFFSetField(tif, TIFFTAG_FILLORDER, *page.fillOrder);
        if (page.group3Options) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, *page.group3Options);
        if (page.planarConfig) TIFFSetField(tif, TIFFTAG_PLANARCONFIG, *page.planarConfig);
        if (!page.extraSamples.empty())
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(page.extraSamples.size()),
                         page.extraSamples.data());
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip != 0 ? page.rowsPerStrip : page.height);
        if (page.dpi > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.dpi);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.dpi);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        if (page.subfilePage) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (page.pageNumber)
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(index),
                         static_cast<std::uint16_t>(pages.size()));
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        for (std::uint32_t y = 0; y < page.height && ok; ++y) {
            page.rows(y, row.data());
            ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
        }
        if (ok) ok = TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace zqsupport
