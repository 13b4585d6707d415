// The XPS document writer's output: the package's parts, each printed bitmap an image part
// of its own depth, and pages that an outside reader (libgxps) renders as printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "xps_test_support.h"

namespace {

using gdi_test::Dib;
using gdi_test::Rgb;
using xps_test::Placement;

std::string TestPath(const std::string& name) {
    return std::string(::testing::TempDir()) + "zq_xps_" + std::to_string(::getpid()) + "_" + name;
}

// Three pages: a colour picture filling the page width; a bilevel one at 10 device pixels
// per source pixel; a 32-bit picture and an inverted-palette bilevel one together.
class PrintedDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_colour = new Dib(gdi_test::ColourPicture(200, 100));
        s_bilevel = new Dib(gdi_test::BilevelPicture(100, 50));
        s_colour32 = new Dib(gdi_test::ColourPicture(64, 32, 32));
        s_inverted = new Dib(gdi_test::BilevelPicture(40, 40, true));
        s_palette = new Dib(gdi_test::PalettedPicture(16, 16, 8));
        s_path = new std::string(TestPath("three_pages.xps"));
        s_printed = xps_test::PrintPages(
            *s_path, {{{s_colour, 0, 0, 4960, 2480}},
                      {{s_bilevel, 600, 1000, 1000, 500}},
                      {{s_colour32, 2000, 3000, 1280, 640}, {s_inverted, 500, 5000, 400, 400},
                       {s_palette, 4000, 6000, 160, 160}}});
    }
    static void TearDownTestSuite() {
        std::remove(s_path->c_str());
        delete s_colour;
        delete s_bilevel;
        delete s_colour32;
        delete s_inverted;
        delete s_palette;
        delete s_path;
    }

    static Dib* s_colour;
    static Dib* s_bilevel;
    static Dib* s_colour32;
    static Dib* s_inverted;
    static Dib* s_palette;
    static std::string* s_path;
    static bool s_printed;
};

Dib* PrintedDocument::s_colour;
Dib* PrintedDocument::s_bilevel;
Dib* PrintedDocument::s_colour32;
Dib* PrintedDocument::s_inverted;
Dib* PrintedDocument::s_palette;
std::string* PrintedDocument::s_path;
bool PrintedDocument::s_printed;

TEST_F(PrintedDocument, PackageHoldsTheXpsParts) {
    ASSERT_TRUE(s_printed);
    const auto parts = xps_test::ReadZip(*s_path);
    for (const char* name :
         {"[Content_Types].xml", "_rels/.rels", "FixedDocumentSequence.fdseq",
          "Documents/1/FixedDocument.fdoc", "Documents/1/Pages/1.fpage",
          "Documents/1/Pages/2.fpage", "Documents/1/Pages/3.fpage",
          "Documents/1/Pages/_rels/3.fpage.rels", "Documents/1/Resources/Images/3_3.png"}) {
        EXPECT_EQ(parts.count(name), 1u) << name;
    }
    EXPECT_EQ(parts.count("Documents/1/Pages/4.fpage"), 0u);
    const std::string& document = parts.at("Documents/1/FixedDocument.fdoc");
    const std::size_t first = document.find("Pages/1.fpage");
    const std::size_t second = document.find("Pages/2.fpage");
    const std::size_t third = document.find("Pages/3.fpage");
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(parts.at("_rels/.rels").find("/FixedDocumentSequence.fdseq"), std::string::npos);
    EXPECT_NE(parts.at("Documents/1/Pages/_rels/3.fpage.rels").find("/Documents/1/Resources/Images/3_2.png"),
              std::string::npos);
}

struct ImageDepth {
    const char* part;
    std::uint32_t width, height;
    int bitDepth, colourType;
};

TEST_F(PrintedDocument, ImagesKeepTheirDepth) {
    ASSERT_TRUE(s_printed);
    const auto parts = xps_test::ReadZip(*s_path);
    const ImageDepth expected[] = {
        {"Documents/1/Resources/Images/1_1.png", 200, 100, 8, 2},  // RGB
        {"Documents/1/Resources/Images/2_1.png", 100, 50, 1, 0},   // 1-bit grey
        {"Documents/1/Resources/Images/3_1.png", 64, 32, 8, 2},
        {"Documents/1/Resources/Images/3_2.png", 40, 40, 1, 0},
        {"Documents/1/Resources/Images/3_3.png", 16, 16, 8, 3},    // palette
    };
    for (const ImageDepth& e : expected) {
        ASSERT_EQ(parts.count(e.part), 1u) << e.part;
        const xps_test::PngHeader h = xps_test::ReadPngHeader(parts.at(e.part));
        EXPECT_EQ(h.width, e.width) << e.part;
        EXPECT_EQ(h.height, e.height) << e.part;
        EXPECT_EQ(h.bitDepth, e.bitDepth) << e.part;
        EXPECT_EQ(h.colourType, e.colourType) << e.part;
    }
}

// The brush's Viewbox must be the image's extent in its own 1/96-inch units. The images
// carry no resolution, so readers take 96 dpi and those units are pixels; the Viewport is
// the destination in page units (device pixels at 600 dpi).
TEST_F(PrintedDocument, ViewboxAgreesWithTheImageResolution) {
    ASSERT_TRUE(s_printed);
    const auto parts = xps_test::ReadZip(*s_path);
    const std::string& page = parts.at("Documents/1/Pages/2.fpage");
    const xps_test::PngHeader h = xps_test::ReadPngHeader(parts.at("Documents/1/Resources/Images/2_1.png"));
    EXPECT_EQ(h.pixelsPerMetreX, 0u);  // no pHYs: 96 dpi
    EXPECT_NE(page.find("Viewbox=\"0,0,100,50\""), std::string::npos);
    EXPECT_NE(page.find("Viewport=\"96.00,160.00,160.00,80.00\""), std::string::npos);
    EXPECT_NE(page.find("Width=\"793.60\" Height=\"1122.56\""), std::string::npos);
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

class RenderedDocument : public PrintedDocument,
                         public ::testing::WithParamInterface<xps_test::Renderer> {};

TEST_P(RenderedDocument, ShowsEachBitmapAtItsRectangle) {
    ASSERT_TRUE(s_printed);
    ASSERT_TRUE(xps_test::HaveRenderer(GetParam())) << xps_test::RendererName(GetParam()) << " is needed";
    // At 60 dpi one rendered pixel is ten device pixels.
    const auto pages = xps_test::Render(*s_path, 60, TestPath("render"), GetParam());
    ASSERT_EQ(pages.size(), 3u);
    const Rgb white{255, 255, 255};
    for (const auto& page : pages) {
        EXPECT_EQ(page.width, 496);
        EXPECT_NEAR(page.height, 702, 1);  // 701.6
    }
    // Page 1: 200 x 100 scaled to 496 x 248; each source pixel is 2.48 rendered ones.
    const auto& p1 = pages[0];
    for (int sy = 5; sy < 100; sy += 10) {
        for (int sx = 5; sx < 200; sx += 10) {
            const Rgb source = s_colour->At(sx, sy);
            const Rgb rendered = p1.At(static_cast<int>((sx + 0.5) * 2.48), static_cast<int>((sy + 0.5) * 2.48));
            EXPECT_TRUE(Near(rendered, source, 16)) << sx << "," << sy;
        }
    }
    EXPECT_EQ(p1.At(100, 300), white);
    EXPECT_EQ(p1.At(400, 650), white);
    // Page 2: the bilevel picture one to one at (60, 100): exact.
    const auto& p2 = pages[1];
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool black = p2.At(60 + x, 100 + y).g < 128;
            ASSERT_EQ(black, s_bilevel->At(x, y).g == 0) << x << "," << y;
        }
    }
    EXPECT_EQ(p2.At(30, 50), white);
    EXPECT_EQ(p2.At(300, 400), white);
    // Page 3: the 32-bit picture doubled at (200, 300); the inverted-palette bilevel one at
    // (50, 500) one to one; the palette picture at (400, 600) one to one: exact.
    const auto& p3 = pages[2];
    for (int sy = 2; sy < 32; sy += 4) {
        for (int sx = 2; sx < 64; sx += 4) {
            EXPECT_TRUE(Near(p3.At(200 + 2 * sx + 1, 300 + 2 * sy + 1), s_colour32->At(sx, sy), 16))
                << sx << "," << sy;
        }
    }
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool black = p3.At(50 + x, 500 + y).g < 128;
            ASSERT_EQ(black, s_inverted->At(x, y).g == 0) << x << "," << y;
        }
    }
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(p3.At(400 + x, 600 + y), s_palette->At(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(p3.At(10, 10), white);
}

INSTANTIATE_TEST_SUITE_P(Readers, RenderedDocument,
                         ::testing::Values(xps_test::Renderer::XpsToPng, xps_test::Renderer::MuTool),
                         [](const auto& info) { return std::string(xps_test::RendererName(info.param)); });

}  // namespace
