// The writer's files read back by the library's own PDF reader: page count, image sizes,
// and every page's image extracted as the library extracts it for loading.
#include <cstdlib>

#include <tiffio.h>

#include "pdf/path_buffer.h"
#include "pdf/pdf_image_query.h"
#include "pdf/pdf_reader.h"
#include "writer_fixture.h"

namespace pdfwriter_test {
namespace {

// Sends a five-page document through the library's own CPdfReader and compares what comes back
// with what went in. The test mixes JPEG and bilevel pages of different sizes, writes them into
// one PDF, and asks for the page count, then for each page's image data and its extracted image
// file. JPEG pages are compared as bytes, bilevel pages as decoded pixels. Wide and Narrow carry
// paths to and from the reader one character at a time, without decoding UTF-8.
WideString Wide(const std::string& text) { return WideString(text.begin(), text.end()); }

std::string Narrow(const WCHAR* text) {
    std::string narrow;
    for (; text && *text; ++text) narrow.push_back(static_cast<char>(*text));
    return narrow;
}

// Decoded rows of a bilevel TIFF, one byte per pixel, 1 for black.
std::vector<std::uint8_t> DecodeBilevel(const std::string& path, int& width, int& height) {
    std::vector<std::uint8_t> pixels;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pixels;
    std::uint32_t w = 0, h = 0;
    std::uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    for (std::uint32_t y = 0; y < h; ++y) {
        // A row that fails to decode empties the result, so a damaged file cannot pass as a
        // shorter picture.
        if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
            pixels.clear();
            break;
        }
        for (std::uint32_t x = 0; x < w; ++x) {
            // The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, shifted right by
            // 5.
            const bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
            // In a min-is-white file a set bit is black; otherwise the bit is inverted, so 1 means
            // black for both kinds.
            pixels.push_back(photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit);
        }
    }
    TIFFClose(tif);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return pixels;
}

class ReadbackTest : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        // The reader's fixed-name image files go to this test's own temporary folder.
        ::setenv("TMPDIR", Dir().c_str(), 1);
    }
};

TEST_F(ReadbackTest, LibraryReaderFindsEveryPageAndItsImage) {
    std::vector<PageFile> pages;
    pages.push_back(JpegPage("rgb.jpg", 120, 90, 3, 150));
    pages.push_back(BilevelPage("plain.tif", MakeDocument(203, 97, 1), TiffOptions{}));
    TiffOptions fill;
    fill.t4Options = 4;
    pages.push_back(BilevelPage("fill.tif", MakeDocument(160, 120, 2), fill));
    pages.push_back(JpegPage("gray.jpg", 64, 200, 1, 300));
    pages.push_back(JpegPage("cmyk.jpg", 50, 40, 4, 72));
    const std::string pdf = Path("out.pdf");
    // The title holds dictionary brackets, the word stream and an unmatched parenthesis, which a
    // reader that scans raw bytes could take for structure. The author is é and € in UTF-8; the
    // second lies outside Latin-1.
    ASSERT_TRUE(WriteDocument(pdf, pages, ZQIMGPDF_SETUP_INFO, "Title=<<stream>> (x; Author=\xC3\xA9\xE2\x82\xAC"));

    const WideString widePdf = Wide(pdf);
    std::int32_t count = 0;
    {
        zq::CPdfReader reader;
        ASSERT_EQ(reader.GetPdfPageCount(widePdf.c_str(), &count), 0);
    }
    ASSERT_EQ(count, static_cast<std::int32_t>(pages.size()));

    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // The count starts at -1, so the comparison below shows that the reader filled it in.
        std::int32_t width = 0, height = 0, pageCount = -1;
        std::int16_t bits = 0;
        // The query points to these locals, so they must outlive both reader calls that use it.
        // Its page number counts from 1.
        zq::PdfImageQuery query{widePdf.c_str(), &width, &height, &bits, static_cast<std::int32_t>(i + 1), &pageCount};
        zq::CPdfReader reader;
        ASSERT_EQ(reader.GetPdfImageInfo(&query), 0);
        EXPECT_EQ(width, pages[i].record.width);
        EXPECT_EQ(height, pages[i].record.height);
        const bool bilevel = pages[i].record.imageKind == ZQIMGPDF_KIND_CCITT;
        EXPECT_EQ(bits, bilevel ? 1 : 24);
        EXPECT_EQ(pageCount, count);

        zq::PathBuffer extracted;
        pageCount = -1;
        ASSERT_EQ(reader.ExtractPdfPageImage(&query, extracted), 0);
        const std::string file = Narrow(extracted.Data());
        if (!bilevel) {
            EXPECT_EQ(ReadBytes(file), ReadBytes(pages[i].path)) << "the JPEG comes back byte for byte";
            continue;
        }
        // The extracted bilevel file is a TIFF of its own, so the pixels are compared and not the
        // files' bytes.
        int originalWidth = 0, originalHeight = 0, backWidth = 0, backHeight = 0;
        const std::vector<std::uint8_t> original = DecodeBilevel(pages[i].path, originalWidth, originalHeight);
        const std::vector<std::uint8_t> back = DecodeBilevel(file, backWidth, backHeight);
        EXPECT_EQ(backWidth, originalWidth);
        EXPECT_EQ(backHeight, originalHeight);
        // Two files that both fail to decode would give equal empty vectors and pass the
        // comparison below.
        ASSERT_FALSE(back.empty());
        EXPECT_TRUE(back == original) << "the bilevel image comes back pixel for pixel";
    }
}

}  // namespace
}  // namespace pdfwriter_test
