// Single pages of each kind, checked by outside readers and by the library's way of
// reading PDF files back.
#include <cmath>
#include <cstdlib>

#include "outside_tools.h"
#include "subset_reader.h"
#include "writer_fixture.h"

namespace pdfwriter_test {
namespace {

// Writes one-page PDF documents and checks them in independent ways: structure with qpdf, the
// embedded stream with the subset reader, the image list with pdfimages, and the look of the page
// by rendering it with poppler and mupdf. The bilevel and JPEG tests run over tables of cases: a
// page file is made, WriteDocument puts it into a PDF, and the checks go from bytes to pixels.
// Bilevel pages must match exactly, while gray and RGB JPEG pages are held to a mean error.
void ExpectQpdfClean(const std::string& pdf) {
    REQUIRE_TOOL("qpdf");
    const CommandResult check = RunCommand("qpdf --check " + Quote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

// The stream the library would extract for page `page` equals `expected`.
void ExpectReadsBack(const std::string& pdf, int pages, int page, int kind, int width, int height, int bits,
                     const std::vector<std::uint8_t>& expected) {
    const std::string bytes = ReadText(pdf);
    const SubsetDocument document = ReadSubset(bytes);
    ASSERT_TRUE(document.header);
    ASSERT_EQ(document.pageCount, pages);
    ASSERT_TRUE(document.allImagesFound);
    // Pages count from 1 and the vector from 0. ReadSubset stores one image for each page when
    // allImagesFound holds, which the assertion above has made sure of.
    const SubsetImage& image = document.images.at(static_cast<std::size_t>(page - 1));
    EXPECT_EQ(image.kind, kind);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.bitsPerPixel, bits);
    // The sum is taken in 64 bits, so offset plus length cannot wrap around and slip under the
    // bound.
    ASSERT_LE(std::uint64_t{image.streamOffset} + image.streamLength, bytes.size());
    const std::string data = bytes.substr(image.streamOffset, image.streamLength);
    // With the comparison inside EXPECT_TRUE, a mismatch prints the page number and not two binary
    // streams.
    EXPECT_TRUE(data == std::string(expected.begin(), expected.end())) << "page " << page << " data differs";
}

// --- Bilevel pages -----------------------------------------------------------------------

struct BilevelCase {
    // Also the suffix of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* name;
    int width;
    int height;
    std::uint32_t t4Options;
    std::uint16_t photometric;
    int dpi;
};

// GoogleTest finds this function by argument type and prints the case's name instead of the
// struct's bytes.
void PrintTo(const BilevelCase& c, std::ostream* out) { *out << c.name; }

class BilevelPageTest : public WriterTest, public ::testing::WithParamInterface<BilevelCase> {};

TEST_P(BilevelPageTest, RendersPixelExactAndReadsBack) {
    const BilevelCase& c = GetParam();
    const Bilevel picture = MakeDocument(c.width, c.height, static_cast<unsigned>(c.width * 7 + c.t4Options));
    TiffOptions options;
    options.t4Options = c.t4Options;
    options.photometric = c.photometric;
    options.dpi = c.dpi;
    const PageFile page = BilevelPage("page.tif", picture, options);
    // Without the setup key the page file's Group 3 bytes go in as they are; with it the
    // page is coded again as Group 4.
    for (const bool group4 : {false, true}) {
        SCOPED_TRACE(group4 ? "Group 4" : "Group 3");
        const std::string pdf = Path(group4 ? "g4.pdf" : "g3.pdf");
        ASSERT_TRUE(group4 ? WriteDocument(pdf, {page}, 1, "BilevelCoding=g4") : WriteDocument(pdf, {page}));

        // A negative /K means Group 4. The subset reader accepts CCITT images with /K 0 only, so
        // the Group 4 file is checked by its dictionary text and by the outside readers, and just
        // the Group 3 file is read back. The search text must match the writer's spacing exactly.
        if (group4) {
            EXPECT_NE(ReadText(pdf).find("/CCITTFaxDecode /DecodeParms << /K -1 "), std::string::npos);
        } else {
            ExpectReadsBack(pdf, 1, 1, 2, c.width, c.height, 1, RawStrip(page.path));
        }
        ExpectQpdfClean(pdf);

        REQUIRE_TOOL("pdfimages");
        const std::vector<ListedImage> images = ListImages(pdf);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].encoding, "ccitt");
        EXPECT_EQ(images[0].width, c.width);
        EXPECT_EQ(images[0].height, c.height);
        EXPECT_EQ(images[0].bitsPerComponent, 1);

        const std::vector<PageSize> sizes = PageSizes(pdf, 1);
        ASSERT_EQ(sizes.size(), 1u);
        // A point is 1/72 inch: 240 pixels at 144 dpi make 240 * 72 / 144 = 120 points.
        EXPECT_NEAR(sizes[0].width, c.width * 72.0 / c.dpi, 0.01);
        EXPECT_NEAR(sizes[0].height, c.height * 72.0 / c.dpi, 0.01);

        for (Renderer renderer : {Renderer::Poppler, Renderer::Mupdf}) {
            REQUIRE_TOOL(ToolOf(renderer));
            SCOPED_TRACE(ToolOf(renderer));
            // Poppler places 1-bit image pixels exactly when it enlarges them by a whole factor.
            const int scale = renderer == Renderer::Poppler ? 4 : 1;
            Rendering rendering;
            // At the image's own resolution one pixel fills one device pixel; at four times that
            // it fills a 4 x 4 block, so a 240 x 160 image renders as 960 x 640.
            ASSERT_TRUE(Render(renderer, pdf, 1, c.dpi * scale, true, Dir(), rendering));
            ASSERT_EQ(rendering.width, c.width * scale);
            ASSERT_EQ(rendering.height, c.height * scale);
            int wrong = 0;
            // Each device pixel is compared. A sample below 128 counts as black, and dividing by
            // scale finds the source pixel: at scale 4, columns 0 to 3 belong to image column 0.
            // Counting the mismatches gives one failure instead of one for each pixel.
            for (int y = 0; y < c.height * scale; ++y)
                for (int x = 0; x < c.width * scale; ++x)
                    if ((rendering.At(x, y, 0) < 128) != picture.IsBlack(x / scale, y / scale)) ++wrong;
            EXPECT_EQ(wrong, 0) << "pixels that differ from the page file";
        }
    }
}

// Resolutions whose points per pixel are exact in binary, so that device pixels meet
// image pixels exactly.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BilevelPageTest,
    ::testing::Values(BilevelCase{"plain", 240, 160, 0, 0, 144},
                      BilevelCase{"fill_bits", 240, 160, 4, 0, 144},
                      BilevelCase{"odd_width", 203, 97, 0, 0, 72},
                      BilevelCase{"odd_width_fill_bits", 203, 97, 4, 0, 288},
                      BilevelCase{"min_is_black", 136, 120, 0, 1, 96},
                      BilevelCase{"min_is_black_fill_bits", 131, 64, 4, 1, 144}),
    [](const ::testing::TestParamInfo<BilevelCase>& info) { return std::string(info.param.name); });

// --- JPEG pages --------------------------------------------------------------------------

struct JpegCase {
    const char* name;
    int components;
    const char* color;  // as pdfimages names it
};

void PrintTo(const JpegCase& c, std::ostream* out) { *out << c.name; }

class JpegPageTest : public WriterTest, public ::testing::WithParamInterface<JpegCase> {};

TEST_P(JpegPageTest, EmbedsUnchangedAndRendersWithinJpegError) {
    const JpegCase& c = GetParam();
    // The page and its rendering use the same dpi, so device pixels and image pixels correspond
    // one to one and the samples can be compared directly.
    const int width = 160, height = 120, dpi = 144;
    const PageFile page = JpegPage("page.jpg", width, height, c.components, dpi);
    const std::string pdf = Path("out.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}));

    // The expected 24 bits hold for gray and CMYK too, because the subset reader reports 8 bits
    // per component as 24.
    ExpectReadsBack(pdf, 1, 1, 1, width, height, 24, ReadBytes(page.path));
    ExpectQpdfClean(pdf);

    REQUIRE_TOOL("pdfimages");
    const std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].encoding, "jpeg");
    EXPECT_EQ(images[0].color, c.color);
    EXPECT_EQ(images[0].width, width);
    EXPECT_EQ(images[0].height, height);

    // CMYK colours depend on the reader's conversion; AdobeCmykIsShownWithInvertedInks
    // checks their sense.
    if (c.components == 4) return;
    // There are two references: the decoded file shows what the reader itself changes, and the
    // original picture adds the loss from JPEG compression, hence its wider limit.
    Raster decoded;
    ASSERT_TRUE(DecodeJpeg(page.path, decoded));
    const Raster original = MakePicture(width, height, c.components);
    for (Renderer renderer : {Renderer::Poppler, Renderer::Mupdf}) {
        REQUIRE_TOOL(ToolOf(renderer));
        SCOPED_TRACE(ToolOf(renderer));
        Rendering rendering;
        // Only a one-component page is rendered gray, so the rendering has as many components as
        // the rasters it is compared with.
        ASSERT_TRUE(Render(renderer, pdf, 1, dpi, c.components == 1, Dir(), rendering));
        ASSERT_EQ(rendering.width, width);
        ASSERT_EQ(rendering.height, height);
        double fromDecoded = 0, fromOriginal = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int i = 0; i < c.components; ++i) {
                    fromDecoded += std::abs(rendering.At(x, y, i) - decoded.At(x, y, i));
                    fromOriginal += std::abs(rendering.At(x, y, i) - original.At(x, y, i));
                }
        // The limits apply to the mean over all samples: an RGB page has 160 * 120 * 3 = 57600, so
        // a limit of 4.0 allows a summed difference below 230400.
        const double samples = static_cast<double>(width) * height * c.components;
        // Readers decode the embedded JPEG as libjpeg does, up to their own IDCT and
        // upsampling, and the page shows it within the error of quality 90.
        EXPECT_LT(fromDecoded / samples, 4.0);
        EXPECT_LT(fromOriginal / samples, 6.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegPageTest,
                         ::testing::Values(JpegCase{"gray", 1, "gray"}, JpegCase{"rgb", 3, "rgb"},
                                           JpegCase{"cmyk", 4, "cmyk"}),
                         [](const ::testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

// Inverted CMYK: white (no ink) stays white and full ink stays dark.
TEST_F(WriterTest, AdobeCmykIsShownWithInvertedInks) {
    REQUIRE_TOOL("mutool");
    REQUIRE_TOOL("pdftoppm");
    Raster raster{64, 32, 4, std::vector<std::uint8_t>(64 * 32 * 4, 255)};
    // Only the fourth component of the right half changes. Pixel (32, 0) starts at byte 32 * 4 =
    // 128, so its black sample is byte 131.
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x) raster.samples[(static_cast<std::size_t>(y) * 64 + x) * 4 + 3] = 0;  // black ink
    // This record is filled in by hand and must agree with the JPEG written next: 64 x 32 pixels
    // at 72 dpi.
    PageFile page{Path("cmyk.jpg"), {ZQIMGPDF_KIND_JPEG, 64, 32, 72, 72}};
    ASSERT_TRUE(WriteJpeg(page.path, raster, JpegOptions().Quality(95).Dpi(72)));
    const std::string pdf = Path("out.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}));
    for (Renderer renderer : {Renderer::Poppler, Renderer::Mupdf}) {
        SCOPED_TRACE(ToolOf(renderer));
        Rendering rendering;
        ASSERT_TRUE(Render(renderer, pdf, 1, 72, true, Dir(), rendering));
        // Both probes lie far from the edge at x = 32, and the limits leave room for JPEG loss and
        // for each reader's CMYK conversion.
        EXPECT_GT(rendering.At(8, 16, 0), 240);  // no ink
        EXPECT_LT(rendering.At(56, 16, 0), 60);  // black ink
    }
}

}  // namespace
}  // namespace pdfwriter_test
