// Documents of several pages, setup modes, document information and path forms.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ZqPmFcnvVersion.h"
#include "outside_tools.h"
#include "subset_reader.h"
#include "writer_fixture.h"

namespace pdfwriter_test {
namespace {

// Writes page files of known size and resolution through the module and checks the finished PDF
// from two sides: ReadSubset and plain byte searches look at the bytes themselves, while pdfinfo,
// pdfimages, pdftoppm and qpdf judge it as outside readers. Page geometry, A4 fitting, path forms
// and page count have tests of their own; document information and creation dates run from tables
// of input and expected output. The date tests steer the writer through the environment variable
// SOURCE_DATE_EPOCH, which the whole process shares, so they must unset it again.
TEST_F(WriterTest, PagesKeepCallOrderKindAndResolution) {
    std::vector<PageFile> pages;
    pages.push_back(JpegPage("a.jpg", 300, 150, 3, 300));
    pages.push_back(BilevelPage("b.tif", MakeDocument(400, 200, 1), TiffOptions{}));  // 200 dpi
    PageFile unknown = JpegPage("c.jpg", 100, 200, 1, 96);
    // Zero and a negative value are both tried, one on each axis, so the page size checked below
    // shows that each axis falls back to the default.
    unknown.record.xResolution = 0;  // unknown: the default resolution
    unknown.record.yResolution = -3;
    pages.push_back(unknown);
    TiffOptions wide;
    wide.dpi = 100;
    PageFile anisotropic = BilevelPage("d.tif", MakeDocument(100, 100, 2), wide);
    // Only the record changes here, while the TIFF options asked for 100 dpi. The expected height
    // of 100 * 72 / 50 = 144 points shows that the record decides the page size.
    anisotropic.record.yResolution = 50;
    pages.push_back(anisotropic);
    const std::string pdf = Path("out.pdf");
    ASSERT_TRUE(WriteDocument(pdf, pages));

    const std::string bytes = ReadText(pdf);
    const SubsetDocument document = ReadSubset(bytes);
    ASSERT_EQ(document.pageCount, 4);
    ASSERT_TRUE(document.allImagesFound);
    // Kind 1 is a JPEG image and 2 a CCITT one, the same order that pdfimages must report further
    // down.
    const int kinds[] = {1, 2, 1, 2};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(document.images[i].kind, kinds[i]) << "page " << i + 1;
        EXPECT_EQ(document.images[i].width, pages[i].record.width);
        EXPECT_EQ(document.images[i].height, pages[i].record.height);
    }
    // The strip of the TIFF must stand in the PDF stream byte for byte: bilevel data is embedded
    // as it is, not decoded and coded again.
    const std::vector<std::uint8_t> strip = RawStrip(pages[1].path);
    EXPECT_EQ(bytes.substr(document.images[1].streamOffset, document.images[1].streamLength),
              std::string(strip.begin(), strip.end()));

    REQUIRE_TOOL("pdfinfo");
    const std::vector<PageSize> sizes = PageSizes(pdf, 4);
    ASSERT_EQ(sizes.size(), 4u);
    // Points are pixels * 72 / dpi: the first page is 300 * 72 / 300 = 72 by 150 * 72 / 300 = 36,
    // the second 400 * 72 / 200 = 144 by 200 * 72 / 200 = 72.
    EXPECT_NEAR(sizes[0].width, 72, 0.01);
    EXPECT_NEAR(sizes[0].height, 36, 0.01);
    EXPECT_NEAR(sizes[1].width, 144, 0.01);
    EXPECT_NEAR(sizes[1].height, 72, 0.01);
    EXPECT_NEAR(sizes[2].width, 100 * 72.0 / ZQIMGPDF_DEFAULT_DPI, 0.01);
    EXPECT_NEAR(sizes[2].height, 200 * 72.0 / ZQIMGPDF_DEFAULT_DPI, 0.01);
    EXPECT_NEAR(sizes[3].width, 72, 0.01);
    EXPECT_NEAR(sizes[3].height, 144, 0.01);

    REQUIRE_TOOL("pdfimages");
    const std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 4u);
    const char* encodings[] = {"jpeg", "ccitt", "jpeg", "ccitt"};
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].page, static_cast<int>(i + 1));
        EXPECT_EQ(images[i].encoding, encodings[i]);
    }
    REQUIRE_TOOL("qpdf");
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
}

// A wide image is limited by the page width: 595 / 144 = 4.13 is less than 842 / 72 = 11.69, so
// the smaller factor fills the width and leaves equal bands above and below.
TEST_F(WriterTest, ModeA4ScalesTheImageToFitCentred) {
    // 400 x 200 pixels at 200 dpi: 144 x 72 points, scaled by 595/144 to 595 x 297.5.
    const PageFile page = BilevelPage("black.tif", Solid(400, 200, true), TiffOptions{});
    const std::string pdf = Path("a4.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}, ZQIMGPDF_SETUP_A4));
    REQUIRE_TOOL("pdfinfo");
    const std::vector<PageSize> sizes = PageSizes(pdf, 1);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width, 595, 0.01);
    EXPECT_NEAR(sizes[0].height, 842, 0.01);

    REQUIRE_TOOL("pdftoppm");
    Rendering r;
    ASSERT_TRUE(Render(Renderer::Poppler, pdf, 1, 72, true, Dir(), r));
    // Collects the bounding box of the dark pixels. The start values lie outside the picture, so a
    // blank rendering leaves top at -1 and the assertion after the loop stops the test before the
    // edges are compared. At 72 dpi one pixel is one point, so the box compares directly with page
    // coordinates.
    int top = -1, bottom = -1, left = r.width, right = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.At(x, y, 0) < 128) {
                if (top < 0) top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(top, 0) << "the image is not drawn";
    // The bands are (842 - 297.5) / 2 = 272.25 points high, which puts the lower edge at 569.75;
    // the slack of two pixels takes up rounding in the renderer.
    EXPECT_NEAR(top, (842 - 297.5) / 2, 2);
    EXPECT_NEAR(bottom, (842 + 297.5) / 2, 2);
    EXPECT_LE(left, 1);
    EXPECT_GE(right, 593);
}

TEST_F(WriterTest, PageSizeKeyGivesA4PagesWithTheInformation) {
    const PageFile page = JpegPage("tall.jpg", 100, 800, 1, 200);
    const std::string pdf = Path("a4.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}, ZQIMGPDF_SETUP_INFO, "Title=Fitted;pagesize=a4"));
    EXPECT_NE(ReadText(pdf).find("105.25 0 0 842 244.875 0 cm"), std::string::npos);
    ASSERT_TRUE(WriteDocument(pdf, {page}, ZQIMGPDF_SETUP_INFO, "Title=Natural;PageSize=Letter"));
    EXPECT_EQ(ReadText(pdf).find("842 244.875 0 cm"), std::string::npos);
    REQUIRE_TOOL("pdfinfo");
    ASSERT_TRUE(WriteDocument(pdf, {page}, ZQIMGPDF_SETUP_INFO, "Title=Fitted;PageSize=A4"));
    EXPECT_EQ(InfoField(pdf, "Title"), "Fitted");
    const std::vector<PageSize> sizes = PageSizes(pdf, 1);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width, 595, 0.01);
    EXPECT_NEAR(sizes[0].height, 842, 0.01);
}

// Here the height is the limit: 842 / 288 = 2.92 against 595 / 36 = 16.53, so the bands stand left
// and right.
TEST_F(WriterTest, ModeA4FitsATallImageByHeight) {
    const PageFile page = JpegPage("tall.jpg", 100, 800, 1, 200);  // 36 x 288 points
    const std::string pdf = Path("a4.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}, ZQIMGPDF_SETUP_A4));
    const std::string bytes = ReadText(pdf);
    // 842 / 288 scale: 105.25 points wide, centred at (595 - 105.25) / 2.
    EXPECT_NE(bytes.find("105.25 0 0 842 244.875 0 cm"), std::string::npos);
}

// Pages longer than 200 inches (14400 points) on a side, which readers clip or refuse, are
// scaled down to that as a whole; the image keeps its pixels.
struct LongPageCase {
    const char* name;
    int width;
    int height;
    int xResolution;
    int yResolution;
    double pageWidth;  // expected, points
    double pageHeight;
    int renderDpi;  // shows the image pixel for pixel; 0: not rendered
};

void PrintTo(const LongPageCase& c, std::ostream* out) { *out << c.name; }

class LongPageTest : public WriterTest, public ::testing::WithParamInterface<LongPageCase> {};

TEST_P(LongPageTest, FitsWithinTheLongestSideReadersShow) {
    const LongPageCase& c = GetParam();
    PageFile page = JpegPage("page.jpg", c.width, c.height, 1, c.xResolution);
    page.record.yResolution = c.yResolution;
    const std::string pdf = Path("out.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}));

    REQUIRE_TOOL("pdfinfo");
    const std::vector<PageSize> sizes = PageSizes(pdf, 1);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width, c.pageWidth, 0.01);
    EXPECT_NEAR(sizes[0].height, c.pageHeight, 0.01);
    REQUIRE_TOOL("qpdf");
    const CommandResult check = RunCommand("qpdf --check " + Quote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    REQUIRE_TOOL("pdfimages");
    const std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, c.width);
    EXPECT_EQ(images[0].height, c.height);
    EXPECT_TRUE(ReadText(pdf).find(ReadText(page.path)) != std::string::npos)
        << "the JPEG is not embedded as it is";

    if (c.renderDpi == 0) return;
    Raster decoded;
    ASSERT_TRUE(DecodeJpeg(page.path, decoded));
    for (Renderer renderer : {Renderer::Poppler, Renderer::Mupdf}) {
        REQUIRE_TOOL(ToolOf(renderer));
        SCOPED_TRACE(ToolOf(renderer));
        Rendering rendering;
        ASSERT_TRUE(Render(renderer, pdf, 1, c.renderDpi, true, Dir(), rendering));
        ASSERT_EQ(rendering.width, c.width);
        ASSERT_EQ(rendering.height, c.height);
        double difference = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                difference += std::abs(rendering.At(x, y, 0) - decoded.At(x, y, 0));
        EXPECT_LT(difference / (static_cast<double>(c.width) * c.height), 4.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LongPageTest,
    ::testing::Values(LongPageCase{"wide_at_10_dpi", 3000, 2000, 10, 10, 14400, 9600, 15},
                      LongPageCase{"tall_at_10_dpi", 2000, 3000, 10, 10, 9600, 14400, 15},
                      LongPageCase{"at_the_limit", 2000, 1000, 10, 10, 14400, 7200, 10},
                      LongPageCase{"just_past_the_limit", 2001, 1000, 10, 10, 14400, 14400 * 1000.0 / 2001,
                                   0},
                      LongPageCase{"anisotropic", 600, 300, 2, 1, 14400, 14400, 0}),
    [](const ::testing::TestParamInfo<LongPageCase>& info) { return std::string(info.param.name); });

struct InfoCase {
    // Also becomes the suffix of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and each row needs a different one.
    const char* name;
    int mode;
    const char* text;
    const char* title;   // expected, "" for none
    const char* author;
    const char* subject;
    const char* keywords;
    const char* creator;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of the
// raw bytes of the struct.
void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

class InfoTest : public WriterTest, public ::testing::WithParamInterface<InfoCase> {};

// All five fields are compared in each row, so a row proves both what its text sets and that it
// leaves the other fields empty.
TEST_P(InfoTest, SetupTextGivesTheDocumentInformation) {
    const InfoCase& c = GetParam();
    const PageFile page = BilevelPage("p.tif", MakeDocument(64, 64, 3), TiffOptions{});
    const std::string pdf = Path("info.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}, c.mode, c.text));

    // However the strings read, the library still finds the page and its image.
    const SubsetDocument document = ReadSubset(ReadText(pdf));
    EXPECT_EQ(document.pageCount, 1);
    EXPECT_TRUE(document.allImagesFound);

    REQUIRE_TOOL("pdfinfo");
    EXPECT_EQ(InfoField(pdf, "Title"), c.title);
    EXPECT_EQ(InfoField(pdf, "Author"), c.author);
    EXPECT_EQ(InfoField(pdf, "Subject"), c.subject);
    EXPECT_EQ(InfoField(pdf, "Keywords"), c.keywords);
    EXPECT_EQ(InfoField(pdf, "Creator"), c.creator);
    REQUIRE_TOOL("qpdf");
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
}

// The rows fix how the text is read. Pairs end at a semicolon or a line break, not at a comma;
// keys ignore case, and blanks round key and value are dropped. Text without a pair is the title
// as a whole, semicolon included. The literal is split before "e" because a hexadecimal escape
// takes in every hexadecimal digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Texts, InfoTest,
    ::testing::Values(
        InfoCase{"pairs_by_semicolon", 1, "Title=Scan 1; Author=A. Clerk;Subject=Invoices", "Scan 1", "A. Clerk", "Invoices", "", ""},
        InfoCase{"pairs_by_line", 1, "keywords=tax, 2026\r\nCREATOR=scanner\nTitle = spaced ", "spaced", "", "", "tax, 2026", "scanner"},
        InfoCase{"bare_title", 1, "Quarterly report; draft", "Quarterly report; draft", "", "", "", ""},
        InfoCase{"delimiters_and_keywords", 1, "Title=<<a>> (b stream /Kids /Count 9 endstream \\) >>",
                 "<<a>> (b stream /Kids /Count 9 endstream \\) >>", "", "", "", ""},
        InfoCase{"non_ascii", 1, "Title=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC;Author=\xF0\x9F\x93\x84",
                 "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "\xF0\x9F\x93\x84", "", "", ""},
        InfoCase{"unknown_keys_ignored", 1, "Producer=x;Colour=red;Author=B", "", "B", "", "", ""},
        InfoCase{"later_pair_wins", 1, "Title=one;Title=two", "two", "", "", "", ""},
        InfoCase{"empty_text", 1, "", "", "", "", "", ""},
        InfoCase{"mode0_ignores_text", 0, "Title=hidden", "", "", "", "", ""},
        InfoCase{"mode2_ignores_text", 2, "Title=hidden", "", "", "", "", ""}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

// A and b are 0x41 and 0x62, one byte each, so the title reads 4162. The accented letter makes its
// string UTF-16, where U+00E9 takes four digits after the mark FEFF.
TEST_F(WriterTest, InfoStringsAreHexadecimal) {
    const PageFile page = BilevelPage("p.tif", MakeDocument(32, 32, 3), TiffOptions{});
    const std::string pdf = Path("info.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}, 1, ("Title=Ab;Author=" + AnsiText(WIDE("\u00e9"))).c_str()));
    const std::string bytes = ReadText(pdf);
    EXPECT_NE(bytes.find("/Title <4162>"), std::string::npos);        // PDFDocEncoding
    EXPECT_NE(bytes.find("/Author <FEFF00E9>"), std::string::npos);   // UTF-16BE with its mark
}

// Every document names its producer and its creation time (UTC), which SOURCE_DATE_EPOCH
// fixes, so that the same pages give the same bytes.
struct DateCase {
    const char* name;
    const char* epoch;
    const char* isoDate;  // as pdfinfo -isodates shows it
};

void PrintTo(const DateCase& c, std::ostream* out) { *out << c.name; }

class CreationDateTest : public WriterTest, public ::testing::WithParamInterface<DateCase> {
protected:
    // TearDown runs even when an assertion has left the test body early, so a fixed date cannot
    // leak into later tests.
    void TearDown() override {
        unsetenv("SOURCE_DATE_EPOCH");
        WriterTest::TearDown();
    }
};

// The two files get different names but must be equal, so neither the output name nor anything
// else that varies between runs may reach the bytes. All three modes receive the same text, yet
// only mode 1 may show the title.
TEST_P(CreationDateTest, ProducerAndCreationDateInEveryMode) {
    const PageFile page = BilevelPage("p.tif", MakeDocument(32, 32, 3), TiffOptions{});
    ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", GetParam().epoch, 1), 0);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        const std::string first = Path("first.pdf");
        const std::string second = Path("second.pdf");
        ASSERT_TRUE(WriteDocument(first, {page}, mode, "Title=T"));
        ASSERT_TRUE(WriteDocument(second, {page}, mode, "Title=T"));
        EXPECT_TRUE(ReadText(first) == ReadText(second)) << "the same document, byte for byte";
        EXPECT_EQ(ReadSubset(ReadText(first)).pageCount, 1);
        REQUIRE_TOOL("pdfinfo");
        EXPECT_EQ(InfoField(first, "Producer"), "ZqPmFcnv " ZQPMFCNV_VERSION_STRING);
        const CommandResult info = RunCommand("pdfinfo -isodates " + Quote(first));
        // The blanks after the colon are part of pdfinfo's column layout and must match exactly.
        EXPECT_NE(info.output.find(std::string("CreationDate:    ") + GetParam().isoDate), std::string::npos)
            << info.output;
        EXPECT_EQ(InfoField(first, "Title"), mode == 1 ? "T" : "");
    }
}

// The year 2000 divides by 400 and has a 29 February; 2100 does not, and its row is one second
// before 1 March. The last row is the final second that a year of four digits can hold.
INSTANTIATE_TEST_SUITE_P(
    Epochs, CreationDateTest,
    ::testing::Values(DateCase{"epoch", "0", "1970-01-01T00:00:00Z"},
                      DateCase{"leap_day", "951782400", "2000-02-29T00:00:00Z"},
                      DateCase{"century_not_leap", "4107542399", "2100-02-28T23:59:59Z"},
                      DateCase{"last_second", "253402300799", "9999-12-31T23:59:59Z"}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

// The three values are a negative number, digits followed by a letter, and the first second of the
// year 10000, one past the last row above. Only the year is compared, since the exact second of
// writing is not known.
TEST_F(WriterTest, ACreationDateThatIsNoNumberTakesTheTimeOfWriting) {
    const PageFile page = BilevelPage("p.tif", MakeDocument(32, 32, 3), TiffOptions{});
    for (const char* epoch : {"-5", "12x", "253402300800"}) {
        ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", epoch, 1), 0);
        const std::time_t before = std::time(nullptr);
        ASSERT_TRUE(WriteDocument(Path("now.pdf"), {page}));
        unsetenv("SOURCE_DATE_EPOCH");
        REQUIRE_TOOL("pdfinfo");
        const CommandResult info = RunCommand("pdfinfo -isodates " + Quote(Path("now.pdf")));
        // The year is taken in UTC, as the document's date is; tm_year counts from 1900.
        std::tm utc{};
        gmtime_r(&before, &utc);
        char year[16];
        std::snprintf(year, sizeof year, "%04d-", utc.tm_year + 1900);
        EXPECT_NE(info.output.find(std::string("CreationDate:    ") + year), std::string::npos) << epoch;
    }
}

// Only the module sees the backslashes. The checks use '/' and must meet the same files, which
// fails if a backslash is kept as an ordinary character of a name.
TEST_F(WriterTest, BackslashSeparatedPathsNameTheSameFiles) {
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0700), 0);
    const PageFile page = JpegPage("sub/p.jpg", 40, 30, 3, 72);
    std::string pagePath = Dir() + "\\sub\\p.jpg";
    const std::string output = Dir() + "\\sub\\out.pdf";
    ASSERT_NE(ZqImgPdfOpenOverWrite(output.c_str(), 1), 0);
    EXPECT_NE(ZqImgPdfFileWrite(pagePath.c_str(), &page.record), 0);
    ASSERT_NE(ZqImgPdfClose(), 0);
    EXPECT_TRUE(Exists(Path("sub/out.pdf")));
    EXPECT_EQ(ReadSubset(ReadText(Path("sub/out.pdf"))).pageCount, 1);
}

// One page file written 120 times must give 120 pages, not one shared page.
TEST_F(WriterTest, ManyPagesGiveOneFlatPageTree) {
    const PageFile page = BilevelPage("p.tif", MakeDocument(48, 24, 5), TiffOptions{});
    const std::string pdf = Path("many.pdf");
    ASSERT_TRUE(WriteDocument(pdf, std::vector<PageFile>(120, page)));
    const SubsetDocument document = ReadSubset(ReadText(pdf));
    EXPECT_EQ(document.pageCount, 120);
    EXPECT_TRUE(document.allImagesFound);
    REQUIRE_TOOL("qpdf");
    const CommandResult check = RunCommand("qpdf --check " + Quote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(RunCommand("qpdf --show-npages " + Quote(pdf)).output, "120\n");
}

}  // namespace
}  // namespace pdfwriter_test
