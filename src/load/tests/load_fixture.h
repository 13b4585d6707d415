// The loaders' tests run against the real toolkit and PDF-writer modules of the output
// folder; without them the factory gives no object and every test fails at its set-up.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "frame/img_fcnv.h"
#include "scanner_pdf.h"
#include "temp_env.h"

// A packed DIB as the toolkit hands it over.
struct DibView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bits = 0;
    // Number of 4-byte palette entries between the header and the pixels.
    std::uint32_t colors = 0;
    std::size_t bitsOffset = 0;
    // Bytes from one row to the next, padding included.
    std::size_t stride = 0;
    // Points into the vector given to Parse and owns nothing, so the view is valid only while that
    // vector lives and is not reallocated.
    const std::uint8_t* data = nullptr;

    // Fills the view from a 40-byte header and accepts it only if the buffer holds all rows. The
    // fields are written before the checks, so a view is not to be used after false.
    static bool Parse(const std::vector<std::uint8_t>& dib, DibView& view) {
        if (dib.size() < 40) return false;
        std::int32_t headerSize = 0;
        std::memcpy(&headerSize, dib.data(), 4);
        std::memcpy(&view.width, dib.data() + 4, 4);
        std::memcpy(&view.height, dib.data() + 8, 4);
        std::memcpy(&view.bits, dib.data() + 14, 2);
        std::memcpy(&view.colors, dib.data() + 32, 4);
        // A negative height is allowed and means that the rows are stored top down.
        if (headerSize != 40 || view.width <= 0 || view.height == 0) return false;
        // A count of 0 at 8 bits or fewer stands for a full palette, such as 256 entries at 8
        // bits.
        if (view.bits <= 8 && view.colors == 0) view.colors = 1u << view.bits;
        view.bitsOffset = 40 + std::size_t(view.colors) * 4;
        // Rows are padded to 4 bytes: 37 pixels at 8 bits are 296 bits, which gives 40 bytes.
        view.stride = (std::size_t(view.width) * view.bits + 31) / 32 * 4;
        view.data = dib.data();
        const std::size_t rows = std::size_t(view.height < 0 ? -view.height : view.height);
        // Bytes beyond the image are accepted, because the tests often load into a larger buffer.
        return dib.size() >= view.bitsOffset + view.stride * rows;
    }
    // Red, green and blue of a pixel, row 0 at the top.
    void Rgb(int x, int y, std::uint8_t rgb[3]) const {
        const int rows = height < 0 ? -height : height;
        // With a positive height the last row comes first in memory: for 20 rows, y = 0 reads row
        // 19. Neither x nor y is range checked.
        const int row = height > 0 ? rows - 1 - y : y;
        const std::uint8_t* line = data + bitsOffset + stride * std::size_t(row);
        if (bits == 24 || bits == 32) {
            const std::uint8_t* p = line + std::size_t(x) * (bits / 8);
            // Pixels and palette entries are stored blue, green, red, so the order is turned round
            // here.
            rgb[0] = p[2];
            rgb[1] = p[1];
            rgb[2] = p[0];
            return;
        }
        unsigned index = 0;
        if (bits == 8) index = line[x];
        // Two pixels share a byte with the left one in the high half: x = 0 shifts by 4, x = 1 by
        // 0.
        if (bits == 4) index = (line[x / 2] >> ((1 - x % 2) * 4)) & 0xF;
        // The leftmost pixel is the highest bit: x = 0 shifts by 7, x = 7 by 0.
        if (bits == 1) index = (line[x / 8] >> (7 - x % 8)) & 1;
        const std::uint8_t* entry = data + 40 + std::size_t(index) * 4;
        rgb[0] = entry[2];
        rgb[1] = entry[1];
        rgb[2] = entry[0];
    }
    // Returns the red part alone, which stands for the pixel only where all three parts are equal.
    std::uint8_t Gray(int x, int y) const {
        std::uint8_t rgb[3];
        Rgb(x, y, rgb);
        return rgb[0];
    }
};

// The size a host computes for the DIB of an image from its information.
inline std::size_t DibSizeFor(std::int32_t width, std::int32_t height, int bits) {
    const std::size_t palette = bits <= 8 ? (std::size_t(1) << bits) * 4 : 0;
    // Height must be positive here. A 90 x 33 bilevel image takes 40 + 8 + 12 * 33 = 444 bytes.
    return 40 + palette + (std::size_t(width) * bits + 31) / 32 * 4 * std::size_t(height);
}

class LoadTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        m_object = CreateImgFcnvClass();
        // A failed assertion leaves only this function, so a derived SetUp has to test m_object
        // itself before it goes on.
        ASSERT_NE(m_object, nullptr) << "the toolkit and PDF-writer modules are not in the output folder";
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no object to release.
        if (m_object != nullptr) m_object->Release();
        ScratchTest::TearDown();
    }
    // Gives access to members used outside the interface, such as LastToolkitResult; the cast
    // relies on the factory creating this very class.
    zq::CImgFcnv& Object() { return *static_cast<zq::CImgFcnv*>(m_object); }

    WideString Path(const std::string& name) const { return zqsupport::Wide(Scratch(name)); }

    WideString WritePdf(const std::string& name, const std::vector<zqsupport::PdfPage>& pages,
                            const zqsupport::PdfLayout& layout = {}) {
        zqsupport::WriteFileBytes(Scratch(name), zqsupport::BuildScannerPdf(pages, layout));
        return Path(name);
    }
    WideString WriteJpeg(const std::string& name, const zqsupport::Raster& raster) {
        EXPECT_TRUE(zqsupport::WriteJpeg(Scratch(name), raster, zqsupport::JpegOptions().Quality(85)));
        return Path(name);
    }
    // One page per raster: 8-bit gray, RGB or (components 1 with bilevel samples) 1-bit.
    WideString WriteTiff(const std::string& name, const std::vector<zqsupport::Raster>& pages,
                             bool bilevel = false) {
        TIFF* tif = TIFFOpen(Scratch(name).c_str(), "w");
        EXPECT_NE(tif, nullptr);
        for (const zqsupport::Raster& r : pages) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(r.width));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(r.height));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(r.components));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bilevel ? 1 : 8));
            // With MINISWHITE a set bit is black, which matches the bilevel rasters, where nonzero
            // means black.
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                         bilevel ? PHOTOMETRIC_MINISWHITE
                                 : (r.components == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(r.height));
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            // The scanline size is worked out from the tags, so width, depth and samples per pixel
            // must be set before this.
            std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
            for (int y = 0; y < r.height; ++y) {
                // The bilevel branch only sets bits; without clearing, black pixels of the row
                // above would stay.
                std::fill(row.begin(), row.end(), 0);
                for (int x = 0; x < r.width; ++x) {
                    for (int c = 0; c < r.components; ++c) {
                        const std::uint8_t v = r.samples[(std::size_t(y) * r.width + x) * r.components + c];
                        if (bilevel) {
                            // Pixel 0 sets 0x80 of byte 0, and pixel 9 sets 0x40 of byte 1.
                            if (v != 0) row[std::size_t(x) / 8] |= std::uint8_t(0x80 >> (x % 8));
                        } else {
                            row[std::size_t(x) * r.components + c] = v;
                        }
                    }
                }
                TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
            }
            // Completes the current page, so that the tags set in the next round belong to a new
            // one.
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        return Path(name);
    }

    // A buffer of the given size filled with a marker, to tell what a call wrote.
    static std::vector<std::uint8_t> Marked(std::size_t size) {
        return std::vector<std::uint8_t>(size, 0xA5);
    }
    static bool Untouched(const std::vector<std::uint8_t>& buffer) {
        for (const std::uint8_t b : buffer) {
            if (b != 0xA5) return false;
        }
        return true;
    }

    // The fixture holds this reference from SetUp until TearDown releases it.
    IImgFcnv* m_object = nullptr;
};
