// PDFs made by common tools (mupdf's page builder, then qpdf writing version 1.3 with direct
// lengths) that meet the accepted subset load page by page with the pixels that other
// readers render for their images; and the library's CCITT pages against poppler.
#include <cstdlib>
#include <fstream>

#include "load_fixture.h"

namespace {

// Largest difference of any sample between the DIB and a rendering of the same size.
int LargestDifference(const DibView& dib, const zqtest::Raster& render) {
    int largest = 0;
    for (int y = 0; y < render.height; ++y) {
        for (int x = 0; x < render.width; ++x) {
            std::uint8_t rgb[3];
            dib.Rgb(x, y, rgb);
            for (int c = 0; c < render.components; ++c) {
                const int d = std::abs(int(rgb[c]) -
                                       int(render.samples[(std::size_t(y) * render.width + x) * render.components + c]));
                if (d > largest) largest = d;
            }
        }
    }
    return largest;
}

}  // namespace

// Poppler smooths an image drawn at its own size; drawn ten times larger, the centre of
// each 10 x 10 block is the image's pixel. This takes those centres.
zqtest::Raster BlockCentres(const zqtest::Raster& big, int width, int height) {
    zqtest::Raster out{width, height, big.components, {}};
    if (big.width < width * 10 || big.height < height * 10) return out;
    out.samples.resize(std::size_t(width) * height * big.components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < big.components; ++c) {
                out.samples[(std::size_t(y) * width + x) * big.components + c] =
                    big.samples[((std::size_t(y) * 10 + 5) * big.width + std::size_t(x) * 10 + 5) * big.components + c];
            }
        }
    }
    return out;
}

class ToolMadePdfTest : public LoadTest {
protected:
    // mupdf renders at the page's own resolution (dpi), poppler at ten times that and is
    // sampled back; both then have the image's size.
    bool Render(const std::string& pdf, int page, bool color, bool poppler, int dpi, int width, int height,
                zqtest::Raster& out) {
        const std::string prefix = Scratch("render-" + std::to_string(page) + (poppler ? "p" : "m"));
        const std::string file = prefix + (color ? ".ppm" : ".pgm");
        const std::string command =
            poppler ? "pdftoppm -r " + std::to_string(dpi * 10) + " " + std::string(color ? "" : "-gray ") + "-f " +
                          std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" + pdf + "' '" +
                          prefix + "'"
                    : "mutool draw -q -r " + std::to_string(dpi) + " -c " + std::string(color ? "rgb" : "gray") +
                          " -o '" + file + "' '" + pdf + "' " + std::to_string(page);
        zqtest::Raster rendered;
        if (zqtest::RunQuiet(command) != 0 || !zqtest::ReadPnm(file, rendered)) return false;
        out = poppler ? BlockCentres(rendered, width, height) : rendered;
        return !out.samples.empty();
    }
};

TEST_F(ToolMadePdfTest, JpegPagesMatchOtherReaders) {
    for (const char* tool : {"mutool", "qpdf", "pdftoppm"}) {
        if (!zqtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const std::vector<zqtest::Raster> images = {zqtest::GrayPattern(90, 70, 1), zqtest::ColorPattern(60, 40, 2),
                                                zqtest::GrayPattern(33, 81, 3)};
    std::string pages;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string jpeg = Scratch("img" + std::to_string(i) + ".jpg");
        zqtest::WriteFileBytes(jpeg, zqtest::EncodeJpeg(images[i], 90));
        const std::string w = std::to_string(images[i].width);
        const std::string h = std::to_string(images[i].height);
        const std::string page = Scratch("page" + std::to_string(i) + ".txt");
        std::ofstream(page) << "%%MediaBox 0 0 " << w << " " << h << "\n%%Image Im0 " << jpeg << "\nq " << w
                            << " 0 0 " << h << " 0 0 cm /Im0 Do Q\n";
        pages += " '" + page + "'";
    }
    const std::string made = Scratch("mutool.pdf");
    const std::string pdf = Scratch("tools.pdf");
    ASSERT_EQ(zqtest::RunQuiet("mutool create -o '" + made + "'" + pages), 0);
    ASSERT_EQ(zqtest::RunQuiet("qpdf --force-version=1.3 --object-streams=disable --stream-data=preserve '" +
                               made + "' '" + pdf + "'"),
              0);

    const WideString path = zqtest::Wide(pdf);
    std::vector<std::uint8_t> buffer(90 * 81 * 3 + 4096);
    ASSERT_EQ(m_object->OpenPageFile(path.c_str(), buffer.data(), std::uint32_t(buffer.size())), FCNV_OK);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int page = int(i) + 1;
        ASSERT_EQ(m_object->LoadPage(page, buffer.data(), std::uint32_t(buffer.size())), FCNV_OK) << page;
        DibView dib;
        ASSERT_TRUE(DibView::Parse(buffer, dib));
        const bool color = images[i].components == 3;
        ASSERT_EQ(dib.width, images[i].width);
        ASSERT_EQ(dib.height, images[i].height);
        for (const bool poppler : {true, false}) {
            zqtest::Raster render;
            ASSERT_TRUE(Render(pdf, page, color, poppler, 72, dib.width, dib.height, render)) << poppler;
            ASSERT_EQ(render.width, dib.width);
            ASSERT_EQ(render.height, dib.height);
            EXPECT_EQ(LargestDifference(dib, render), 0)
                << "page " << page << " against " << (poppler ? "poppler" : "mupdf");
        }
    }
}

TEST_F(ToolMadePdfTest, CcittPagesMatchPoppler) {
    if (!zqtest::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const std::vector<zqtest::Raster> images = {zqtest::BilevelPattern(120, 50, 1), zqtest::BilevelPattern(77, 91, 2)};
    std::vector<zqtest::PdfPage> pages;
    for (const auto& image : images) pages.push_back(zqtest::CcittPage(image, Scratch("g3.tif")));
    std::string bytes = zqtest::BuildScannerPdf(pages);
    const std::string pdf = Scratch("fax.pdf");
    zqtest::WriteFileBytes(pdf, bytes);
    const WideString path = zqtest::Wide(pdf);
    std::vector<std::uint8_t> buffer(64 * 1024);
    ASSERT_EQ(m_object->OpenPageFile(path.c_str(), buffer.data(), std::uint32_t(buffer.size())), FCNV_OK);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int page = int(i) + 1;
        ASSERT_EQ(m_object->LoadPage(page, buffer.data(), std::uint32_t(buffer.size())), FCNV_OK);
        DibView dib;
        ASSERT_TRUE(DibView::Parse(buffer, dib));
        // The test PDFs place images at 200 dpi.
        zqtest::Raster render;
        ASSERT_TRUE(Render(pdf, page, false, true, 200, dib.width, dib.height, render));
        ASSERT_EQ(render.width, dib.width);
        ASSERT_EQ(render.height, dib.height);
        EXPECT_EQ(LargestDifference(dib, render), 0) << "page " << page;
    }
}
