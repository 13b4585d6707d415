// info and load on the sample scans: what the library reports against what the generator
// drew, BMP files of the right size and depth, and the failure lines.
#include <cstdio>
#include <filesystem>

#include "fcnv_runner.h"
#include "jpeg_file.h"
#include "scanner_pdf.h"

namespace fcnv_test {
namespace {

// Gives the exact text info prints for one page without --json, newline included, so tests compare
// whole outputs. Only a depth of 1 drops the plural: a 640 by 480 page of 1 bit, first of three,
// gives "640 x 480 pixels, 1 bit per pixel, page 1 of 3".
std::string Line(const PageSize& page, int number, int pages) {
    char text[160];
    std::snprintf(text, sizeof text, "%d x %d pixels, %d bit%s per pixel, page %d of %d\n", page.width, page.height,
                  page.bits, page.bits == 1 ? "" : "s", number, pages);
    return text;
}

// The counterpart of Line for --json. The file name goes in unescaped, so callers pass names
// without quotes or backslashes, and the whole object has to fit the 320 characters of the buffer.
std::string Json(const std::string& file, const PageSize& page, int number, int pages) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "{\"file\": \"%s\", \"page\": %d, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"pages\": %d}\n",
                  file.c_str(), number, page.width, page.height, page.bits, pages);
    return text;
}

// Joins the FcnvTest fixture with a sample's name as parameter; the Samples list below supplies
// the names.
class FcnvInfoTest : public FcnvTest, public ::testing::WithParamInterface<const char*> {};

// Runs info once without --page, which must describe page 1 in plain text, then once for each page
// with --json.
TEST_P(FcnvInfoTest, ReportsTheDrawnPages) {
    const std::string sample = GetParam();
    const std::vector<PageSize>& pages = Pages(sample);
    // Stops the test here for a sample without drawn pages, because pages[0] below needs at least
    // one element.
    ASSERT_FALSE(pages.empty());
    const int count = static_cast<int>(pages.size());
    Outcome run = Fcnv({"info", sample});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Line(pages[0], 1, count));
    EXPECT_EQ(run.err, "");
    for (int page = 1; page <= count; ++page) {
        run = Fcnv({"info", sample, "--page", std::to_string(page), "--json"});
        EXPECT_EQ(run.status, 0) << run.err;
        // The command line counts pages from 1 and the vector from 0, so --page 3 is compared with
        // pages[2].
        EXPECT_EQ(run.out, Json(sample, pages[static_cast<std::size_t>(page - 1)], page, count));
    }
}

// Several files: a line (or an object) each, named; a file that cannot be read is named on
// standard error, the others are still described, and the status is 1.
class FcnvInfoFilesTest : public FcnvTest {};

// The missing file stands between two good ones, so the run has to go on past it to print the last
// line. With several files each text line starts with the file's name; the JSON objects already
// carry it and get no such prefix.
TEST_F(FcnvInfoFilesTest, DescribesSeveralFilesOneLineEach) {
    Outcome run = Fcnv({"info", "scan-04-bilevel.tif", "missing.tif", "multipage.tif"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "scan-04-bilevel.tif: " + Line(Pages("scan-04-bilevel.tif")[0], 1, 1) + "multipage.tif: " +
                           Line(Pages("multipage.tif")[0], 1, 3));
    // The line gives the plain reason first and the library's call, code and text in parentheses
    // after it.
    EXPECT_EQ(run.err, "fcnv info: missing.tif: No such file or directory (GetImageInfo failed with -21: the toolkit "
                       "could not describe the file (missing, unreadable or of an unknown format))\n");
    run = Fcnv({"info", "--json", "scan-04-bilevel.tif", "multipage.tif"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Json("scan-04-bilevel.tif", Pages("scan-04-bilevel.tif")[0], 1, 1) +
                           Json("multipage.tif", Pages("multipage.tif")[0], 1, 3));
}

INSTANTIATE_TEST_SUITE_P(Samples, FcnvInfoTest,
                         ::testing::Values("scan-01-colour.jpg", "scan-03-gray.jpg", "scan-04-bilevel.tif",
                                           "scan-06-chart.png", "multipage.tif"));

#define K21 "the toolkit could not describe the file (missing, unreadable or of an unknown format))"
#define KDAMAGED                                                                                         \
    "damaged, cut short or too large (no bitmap of more than 1 GiB, or with a side of more than 262144 " \
    "pixels, "                                                                                           \
    "is loaded)"

// One failing command. The name becomes part of the test's name, so it must be unique and made of
// letters and digits; the line is kept without its newline, which the test appends.
struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* line;  // the whole failure line
};

// GoogleTest finds this function by argument type and shows the case's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const FailureCase& test, std::ostream* out) { *out << test.name; }

class FcnvFailureTest : public FcnvTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Adds three unreadable files to the samples. The base set-up has to run first, since the cut
    // TIFF is made from one of the samples.
    void SetUp() override {
        FcnvTest::SetUp();
        // A skip in the base set-up leaves only that function, so it is checked again here before
        // files are written.
        if (IsSkipped()) return;
        std::FILE* junk = std::fopen(Path("junk.png").c_str(), "wb");
        std::fputs("not an image at all", junk);
        std::fclose(junk);
        std::FILE* pdf = std::fopen(Path("other.pdf").c_str(), "wb");
        // fputs takes no format string, so the percent signs reach the file as they stand.
        std::fputs("%PDF-1.7\n%junk, no object and no trailer\n", pdf);  // neither PDF reader takes it
        std::fclose(pdf);
        // The first bytes of a TIFF file and nothing more.
        const std::string tiff = ReadFile(Path("scan-04-bilevel.tif"));
        std::FILE* cut = std::fopen(Path("cut.tif").c_str(), "wb");
        // A TIFF header has eight bytes: byte order, version and the offset of the first
        // directory. Six bytes keep the first two parts and break off inside the offset, so the
        // file is still known as a TIFF and is reported as damaged, not as an unknown format.
        std::fwrite(tiff.data(), 1, 6, cut);
        std::fclose(cut);
    }
};

// Standard output has to stay empty and standard error has to match to the last character, so a
// second message or a changed word fails the test.
TEST_P(FcnvFailureTest, PrintsOneLineAndExitsWithOne) {
    const Outcome run = Fcnv(GetParam().arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(GetParam().line) + "\n");
    // The cases that write into the working folder ask for one of these three names, so a file
    // left by a failed run shows up here.
    for (const char* output : {"out.bmp", "out.png", "out.pdf"}) EXPECT_FALSE(Exists(Path(output))) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FcnvFailureTest,
    ::testing::Values(
        FailureCase{"InfoMissingFile",
                    {"info", "missing.jpg"},
                    "fcnv info: missing.jpg: No such file or directory (GetImageInfo failed with -21: " K21},
        FailureCase{"InfoFolder",
                    {"info", "."},
                    "fcnv info: .: is a folder, not a file (GetImageInfo failed with -21: " K21},
        FailureCase{
            "InfoNotAnImage",
            {"info", "junk.png"},
            "fcnv info: junk.png: not an image of a format read here (GetImageInfo failed with -21: " K21},
        FailureCase{"InfoCutShort",
                    {"info", "cut.tif"},
                    "fcnv info: cut.tif: " KDAMAGED " (GetImageInfo failed with -21: " K21},
        FailureCase{"InfoUnreadablePdf",
                    {"info", "other.pdf"},
                    "fcnv info: other.pdf: a damaged PDF, cut short (it has no end-of-file marker) "
                    "(GetImageInfo failed with -11: "
                    "the file is "
                    "not a PDF that the reader accepts)"},
        FailureCase{"InfoPageBeyondLast",
                    {"info", "multipage.tif", "--page", "4"},
                    "fcnv info: multipage.tif: GetImageInfoEx failed with -2: bad argument (no such page, or "
                    "a type or "
                    "count out of range)"},
        FailureCase{"LoadMissingFile",
                    {"load", "missing.jpg", "-o", "out.bmp"},
                    "fcnv load: missing.jpg: No such file or directory (GetImageInfo failed with -21: " K21},
        FailureCase{"LoadUnreadablePdf",
                    {"load", "other.pdf", "-o", "out.bmp"},
                    "fcnv load: other.pdf: a damaged PDF, cut short (it has no end-of-file marker) "
                    "(GetImageInfo failed with -11: "
                    "the file is "
                    "not a PDF that the reader accepts)"},
        FailureCase{"LoadLaterPageOfSinglePage",
                    {"load", "scan-06-chart.png", "-o", "out.bmp", "--page", "2"},
                    "fcnv load: scan-06-chart.png: --page: page 2 is past the last page (there is 1 page)"},
        FailureCase{"PdfOfUnreadablePdf",
                    {"pdf", "-o", "out.pdf", "scan-01-colour.jpg", "other.pdf"},
                    "fcnv pdf: other.pdf: a damaged PDF, cut short (it has no end-of-file marker) "
                    "(GetImageInfo failed with -11: the file is "
                    "not a PDF that the reader accepts)"},
        FailureCase{"SaveOfUnreadablePdf",
                    {"save", "other.pdf", "-o", "out.png"},
                    "fcnv save: other.pdf: a damaged PDF, cut short (it has no end-of-file marker) "
                    "(GetImageInfo failed with -11: "
                    "the file is "
                    "not a PDF that the reader accepts)"},
        FailureCase{"LoadIntoMissingFolder",
                    {"load", "scan-06-chart.png", "-o", "no/such/out.bmp"},
                    "fcnv load: no/such/out.bmp: cannot write there: No such file or directory"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

class FcnvLoadTest : public FcnvTest {};

// A valid JPEG whose bitmap would pass 1 GiB (19000 x 19000 colour pixels): the information
// and the load refuse it alike, and the line says it may be too large.
TEST_F(FcnvLoadTest, AnImagePastTheBitmapLimitIsRefusedByInfoAndLoad) {
    const std::vector<std::uint8_t> row(19000 * 3, 0x80);
    const zqsupport::RasterView every{row.data(), 19000, 19000, 3, 0};  // each row the same
    ASSERT_TRUE(zqsupport::WriteJpeg(Path("large.jpg"), every, zqsupport::JpegOptions().Quality(50)));
    for (const char* command : {"info", "load"}) {
        const Outcome run = command == std::string("info") ? Fcnv({"info", "large.jpg"})
                                                           : Fcnv({"load", "large.jpg", "-o", "out.bmp"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.err, std::string("fcnv ") + command +
                               ": large.jpg: " KDAMAGED " (GetImageInfo failed with -21: " K21 "\n");
    }
    EXPECT_FALSE(Exists(Path("out.bmp")));

    // The same image as a PDF page: the library's reader describes it, and the line says the
    // page is too large before any load.
    zqsupport::PdfPage page;
    page.width = page.height = 19000;
    page.colorSpace = "/DeviceRGB";
    const std::vector<std::uint8_t> jpeg = zqsupport::EncodeJpeg(every, zqsupport::JpegOptions().Quality(50));
    page.data.assign(jpeg.begin(), jpeg.end());
    zqsupport::WriteFileBytes(Path("large.pdf"), zqsupport::BuildScannerPdf({page}));
    ASSERT_EQ(Fcnv({"info", "large.pdf"}).status, 0);
    const Outcome run = Fcnv({"load", "large.pdf", "-o", "out.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "fcnv load: large.pdf: 19000 x 19000 pixels at 24 bits per pixel: too large (no bitmap of "
              "more than 1 GiB, or with a side of more than 262144 pixels, is loaded)\n");
    EXPECT_FALSE(Exists(Path("out.bmp")));
}

// Every sample, loaded at its own depth and converted to each depth the library delivers.
TEST_F(FcnvLoadTest, WritesBmpFilesOfEachDepth) {
    for (const std::string& sample : Scans()) {
        const PageSize& drawn = Pages(sample)[0];
        for (const char* bits : {"0", "1", "8", "24", "32"}) {
            SCOPED_TRACE(sample + " at " + bits + " bits");
            // Each pass writes over the out.bmp of the pass before; the assertion on the status
            // ends the test before an older file could be read as the new result.
            const Outcome run = Fcnv({"load", sample, "-o", "out.bmp", "--bits", bits});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out + run.err, "");
            const BmpImage image = ReadBmp(Path("out.bmp"));
            ASSERT_TRUE(image.valid);
            EXPECT_EQ(image.width, drawn.width);
            // BMP marks rows stored from the top down with a negative height, so only the
            // magnitude is compared.
            EXPECT_EQ(std::abs(image.height), drawn.height);
            // "0" asks for the sample's own depth, any other value for that depth. The std::string
            // is needed because comparing a const char* with a literal would compare addresses.
            EXPECT_EQ(image.bits, std::string(bits) == "0" ? drawn.bits : std::stoi(bits));
            if (image.bits <= 8) {
                // BMP images of up to 8 bits need a colour table, and the smallest one, two
                // entries of four bytes for 1 bit, makes 8.
                EXPECT_GE(image.palette.size(), 8u);
            }
        }
    }
}

// Page by page: each page of a three-page TIFF arrives with its own size.
TEST_F(FcnvLoadTest, LoadsEveryPageOfAMultiPageFile) {
    const std::vector<PageSize>& pages = Pages("multipage.tif");
    for (std::size_t page = 1; page <= pages.size(); ++page) {
        const std::string name = "page" + std::to_string(page) + ".bmp";
        const Outcome run = Fcnv({"load", "multipage.tif", "--page", std::to_string(page), "-o", name});
        ASSERT_EQ(run.status, 0) << run.err;
        const BmpImage image = ReadBmp(Path(name));
        ASSERT_TRUE(image.valid);
        EXPECT_EQ(image.width, pages[page - 1].width);
        EXPECT_EQ(std::abs(image.height), pages[page - 1].height);
        EXPECT_EQ(image.bits, 1);
    }
    // Without --page every page comes, one numbered file each, as --page gives it.
    const Outcome every = Fcnv({"load", "multipage.tif", "-o", "plain.bmp"});
    ASSERT_EQ(every.status, 0) << every.err;
    EXPECT_EQ(every.out, "wrote 3 pages as plain_001.bmp to plain_003.bmp\n");
    EXPECT_FALSE(Exists(Path("plain.bmp")));
    for (std::size_t page = 1; page <= pages.size(); ++page)
        EXPECT_EQ(ReadFile(Path("plain_00" + std::to_string(page) + ".bmp")),
                  ReadFile(Path("page" + std::to_string(page) + ".bmp")));
}

// Paths: relative to the working folder, absolute, and with names outside ASCII.
TEST_F(FcnvLoadTest, TakesRelativeAbsoluteAndUnicodePaths) {
    // u8path reads the name as UTF-8 on every platform, where a plain narrow string would go
    // through the code page on Windows.
    std::filesystem::rename(std::filesystem::u8path(Path("scan-06-chart.png")),
                            std::filesystem::u8path(Path("Übersicht – März.png")));
    Outcome run = Fcnv({"load", "Übersicht – März.png", "-o", "relative.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Fcnv({"load", Path("Übersicht – März.png"), "-o", Path("absolute.bmp")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The relative output has to land in the working folder, where Path looks for it, and match
    // the absolute one byte for byte.
    EXPECT_EQ(ReadFile(Path("relative.bmp")), ReadFile(Path("absolute.bmp")));
    // Two equally broken files would also compare equal, so one of them has to read as a BMP.
    EXPECT_TRUE(ReadBmp(Path("absolute.bmp")).valid);
}

}  // namespace
}  // namespace fcnv_test
