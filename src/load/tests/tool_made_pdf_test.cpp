// PDFs made by common tools (mupdf's page builder, then qpdf writing version 1.3 with direct
// lengths) that meet the accepted subset load page by page with the pixels that other
// readers render for their images; and the library's CCITT pages against poppler.
#include <cstdlib>
#include <fstream>

#include "load_fixture.h"
#include "outside_shell.h"

namespace {

// Largest difference of any sample between the DIB and a rendering of the same size.
int LargestDifference(const DibView& dib, const zqsupport::Raster& render) {
    // The loop bounds come from the rendering, so the caller must first check that the DIB has the
    // same size. A gray rendering has one component and is compared with rgb[0] alone.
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
zqsupport::Raster BlockCentres(const zqsupport::Raster& big, int width, int height) {
    // The samples start empty and stay so when the rendering is too small, which is how Render
    // learns of the failure.
    zqsupport::Raster out(width, height, big.components, std::vector<std::uint8_t>());
    // A rendering a little larger than ten times the size is accepted, and its surplus edge is
    // never read. A smaller one would make the loop index past its samples.
    if (big.width < width * 10 || big.height < height * 10) return out;
    out.samples.resize(std::size_t(width) * height * big.components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < big.components; ++c) {
                // For a 60-pixel-wide image drawn 600 wide, the pixel x = 2, y = 1 is taken from
                // column 25 of row 15.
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
                zqsupport::Raster& out) {
        // The page number and the reader's letter keep the renderings of one test apart. pdftoppm
        // with -singlefile adds the extension itself and so is given the prefix, while mutool is
        // given the full file name.
        const std::string prefix = Scratch("render-" + std::to_string(page) + (poppler ? "p" : "m"));
        const std::string file = prefix + (color ? ".ppm" : ".pgm");
        const std::string command =
            poppler ? "pdftoppm -r " + std::to_string(dpi * 10) + " " + std::string(color ? "" : "-gray ") + "-f " +
                          std::to_string(page) + " -l " + std::to_string(page) + " -singlefile " +
                          zqsupport::ShellQuotePath(pdf) + " " + zqsupport::ShellQuotePath(prefix)
                    : "mutool draw -q -r " + std::to_string(dpi) + " -c " + std::string(color ? "rgb" : "gray") +
                          " -o " + zqsupport::ShellQuotePath(file) + " " + zqsupport::ShellQuotePath(pdf) + " " +
                          std::to_string(page);
        zqsupport::Raster rendered;
        // Both the exit status and a readable picture are required, so a tool that ends well
        // without writing its file still counts as a failure.
        if (zqsupport::RunShell(command + " >/dev/null 2>&1").status != 0 || !zqsupport::ReadPnm(file, rendered))
            return false;
        // The width and height passed in matter only for poppler. The mupdf picture is handed on
        // in the size it was drawn, and the caller checks that size.
        out = poppler ? BlockCentres(rendered, width, height) : rendered;
        return !out.samples.empty();
    }
};

// The DIB is compared with what other readers decode from the same JPEG data, not with the
// patterns, so the loss of the JPEG encoding plays no part.
TEST_F(ToolMadePdfTest, JpegPagesMatchOtherReaders) {
    for (const char* tool : {"mutool", "qpdf", "pdftoppm"}) {
        ASSERT_TRUE(zqsupport::HaveNativeTool(tool)) << tool << " is not installed";
    }
    // The three pages differ in size, so a page loaded out of order already fails at the width and
    // height checks. Gray and colour pages alternate to cover both component counts in one file.
    const std::vector<zqsupport::Raster> images = {zqsupport::GrayPattern(90, 70, 1), zqsupport::ColorPattern(60, 40, 2),
                                                zqsupport::GrayPattern(33, 81, 3)};
    std::string pages;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string jpeg = Scratch("img" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(zqsupport::WriteJpeg(jpeg, images[i], zqsupport::JpegOptions().Quality(90)));
        const std::string w = std::to_string(images[i].width);
        const std::string h = std::to_string(images[i].height);
        const std::string page = Scratch("page" + std::to_string(i) + ".txt");
        // The page is as many points wide and high as the image has pixels, and the cm matrix
        // stretches the unit square of the image over it. At 72 dpi one point is one pixel. The
        // temporary stream closes at the end of the statement, so the text is complete on disk
        // before mutool reads it.
        std::ofstream(page) << "%%MediaBox 0 0 " << w << " " << h << "\n%%Image Im0 " << zqsupport::NativePath(jpeg) << "\nq " << w
                            << " 0 0 " << h << " 0 0 cm /Im0 Do Q\n";
        pages += " " + zqsupport::ShellQuotePath(page);
    }
    const std::string made = Scratch("mutool.pdf");
    const std::string pdf = Scratch("tools.pdf");
    ASSERT_EQ(zqsupport::RunShell("mutool create -o " + zqsupport::ShellQuotePath(made) + pages + " 2>&1").status, 0);
    // Preserved stream data keeps the JPEG bytes as mutool stored them. Object streams are turned
    // off because PDF 1.3 does not have them.
    ASSERT_EQ(zqsupport::RunShell("qpdf --force-version=1.3 --object-streams=disable --stream-data=preserve " +
                                  zqsupport::ShellQuotePath(made) + " " + zqsupport::ShellQuotePath(pdf) + " 2>&1")
                  .status,
              0);

    const WideString path = zqsupport::Wide(pdf);
    // One buffer serves all pages: the largest width and height at three bytes a pixel give 21870
    // bytes, and the 4096 more leave room for the header, a palette and row padding.
    std::vector<std::uint8_t> buffer(90 * 81 * 3 + 4096);
    // The file has to be open before LoadPage can be asked for its pages, which are numbered from
    // 1.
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
            zqsupport::Raster render;
            // At 72 dpi mupdf draws the 90 x 70 page as 90 x 70 pixels; poppler draws it at 720
            // dpi as 900 x 700 and is sampled back.
            ASSERT_TRUE(Render(pdf, page, color, poppler, 72, dib.width, dib.height, render)) << poppler;
            ASSERT_EQ(render.width, dib.width);
            ASSERT_EQ(render.height, dib.height);
            EXPECT_EQ(LargestDifference(dib, render), 0)
                << "page " << page << " against " << (poppler ? "poppler" : "mupdf");
        }
    }
}

TEST_F(ToolMadePdfTest, CcittPagesMatchPoppler) {
    ASSERT_TRUE(zqsupport::HaveNativeTool("pdftoppm")) << "pdftoppm (poppler-utils) is not installed";
    const std::vector<zqsupport::Raster> images = {zqsupport::BilevelPattern(120, 50, 1), zqsupport::BilevelPattern(77, 91, 2)};
    std::vector<zqsupport::PdfPage> pages;
    for (const auto& image : images) pages.push_back(zqsupport::CcittPage(image, Scratch("g3.tif")));
    std::string bytes = zqsupport::BuildScannerPdf(pages);
    const std::string pdf = Scratch("fax.pdf");
    zqsupport::WriteFileBytes(pdf, bytes);
    const WideString path = zqsupport::Wide(pdf);
    // Even at three bytes a pixel the larger page, 77 x 91 with rows padded to 232 bytes, needs
    // only 21112 bytes of pixels.
    std::vector<std::uint8_t> buffer(64 * 1024);
    ASSERT_EQ(m_object->OpenPageFile(path.c_str(), buffer.data(), std::uint32_t(buffer.size())), FCNV_OK);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int page = int(i) + 1;
        ASSERT_EQ(m_object->LoadPage(page, buffer.data(), std::uint32_t(buffer.size())), FCNV_OK);
        DibView dib;
        ASSERT_TRUE(DibView::Parse(buffer, dib));
        // The test PDFs place images at 200 dpi.
        zqsupport::Raster render;
        // Poppler therefore draws at 2000 dpi, where the 120-pixel-wide page becomes 1200 pixels
        // wide. Gray output is enough for a bilevel page.
        ASSERT_TRUE(Render(pdf, page, false, true, 200, dib.width, dib.height, render));
        ASSERT_EQ(render.width, dib.width);
        ASSERT_EQ(render.height, dib.height);
        EXPECT_EQ(LargestDifference(dib, render), 0) << "page " << page;
    }
}
