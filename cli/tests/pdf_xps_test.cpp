// pdf and XPS output of the sample scans: page counts and encodings as outside readers see
// them, the document information, and the library's own reader reading the PDF back.
#include <cstdio>
#include <utility>

#include "fcnv_runner.h"

namespace fcnv_test {
namespace {

class FcnvPdfTest : public FcnvTest {
protected:
    // Options go after the scans, so each run also needs options to be accepted behind file names.
    // The output name is fixed: a second call in one test replaces scans.pdf, and whatever a test
    // wants from the first must be read before that.
    Outcome Pdf(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"pdf", "-o", "scans.pdf"};
        for (const std::string& scan : Scans()) arguments.push_back(scan);
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Fcnv(arguments);
    }
    // The "enc" column of pdfimages -list, one entry per image.
    std::vector<std::string> Encodings() {
        std::vector<std::string> encodings;
        // tail drops the two heading lines of the table. Errors of the tool are discarded, so a
        // missing pdfimages would look like a PDF without images; callers assert that the tool is
        // there first.
        const std::string listing = Capture("pdfimages -list " + zqsupport::ShellQuotePath(Path("scans.pdf")) + " 2>/dev/null | tail -n +3");
        std::size_t start = 0;
        while (start < listing.size()) {
            const std::size_t end = listing.find('\n', start);
            char encoding[32] = {0};
            // The starred conversions skip eight columns and are not counted, so a parsed line
            // returns 1 and a line that is too short adds no entry. The limit of 31 leaves room
            // for the terminating zero in the 32-byte buffer.
            if (std::sscanf(listing.substr(start, end - start).c_str(), "%*d %*d %*s %*d %*d %*s %*d %*d %31s", encoding) == 1)
                encodings.push_back(encoding);
            // A last line without a newline has been handled by now; going on would wrap start
            // round to 0 and read the listing again.
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return encodings;
    }
};

TEST_F(FcnvPdfTest, OnePagePerScanReadBackByTheLibrary) {
    const Outcome run = Pdf({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 6 pages to scans.pdf\n");
    EXPECT_EQ(run.err, "");
    // Only the eight bytes of the version header are compared, since the rest of the file depends
    // on the scans.
    EXPECT_EQ(ReadFile(Path("scans.pdf")).compare(0, 8, "%PDF-1.3"), 0);
    const std::vector<std::string> scans = Scans();
    for (std::size_t page = 0; page < scans.size(); ++page) {
        // The command counts pages from 1 and the loop from 0, so index 0 asks for page 1.
        const Outcome info = Fcnv({"info", "scans.pdf", "--page", std::to_string(page + 1), "--json"});
        ASSERT_EQ(info.status, 0) << info.err;
        const PageSize& drawn = Pages(scans[page])[0];
        char expected[160];
        // Bilevel scans stay bilevel; every other page becomes a colour JPEG.
        std::snprintf(expected, sizeof expected,
                      "{\"file\": \"scans.pdf\", \"page\": %zu, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"pages\": 6}\n", page + 1,
                      drawn.width, drawn.height, drawn.bits == 1 ? 1 : 24);
        EXPECT_EQ(info.out, expected);
    }
}

// Every page of the written PDF loads back, page by page, at the size it was drawn.
TEST_F(FcnvPdfTest, EveryPageLoadsBackAsABitmap) {
    ASSERT_EQ(Pdf({}).status, 0);
    const std::vector<std::string> scans = Scans();
    for (std::size_t page = 0; page < scans.size(); ++page) {
        SCOPED_TRACE(scans[page]);
        const Outcome run = Fcnv({"load", "scans.pdf", "--page", std::to_string(page + 1), "-o", "page.bmp"});
        ASSERT_EQ(run.status, 0) << run.err;
        const BmpImage image = ReadBmp(Path("page.bmp"));
        const PageSize& drawn = Pages(scans[page])[0];
        ASSERT_TRUE(image.valid);
        EXPECT_EQ(image.width, drawn.width);
        EXPECT_EQ(std::abs(image.height), drawn.height);
        EXPECT_EQ(image.bits == 1, drawn.bits == 1);
    }
    const Outcome beyond = Fcnv({"load", "scans.pdf", "--page", "7", "-o", "page7.bmp"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err, "fcnv load: scans.pdf: --page: page 7 is past the last page (there are 6 pages)\n");
    EXPECT_FALSE(Exists(Path("page7.bmp")));
}

TEST_F(FcnvPdfTest, EncodingsAsAnOutsideReaderSeesThem) {
    // A host without the tool fails here with a clear message instead of failing later on an empty
    // list.
    ASSERT_TRUE(zqsupport::HaveNativeTool("pdfimages")) << "pdfimages (poppler-utils) is not installed";
    ASSERT_EQ(Pdf({"--quality", "5"}).status, 0);
    // The entries follow the order of the scans: the two bilevel ones stand fourth and fifth and
    // get the fax encoding, the others JPEG.
    EXPECT_EQ(Encodings(), (std::vector<std::string>{"jpeg", "jpeg", "jpeg", "ccitt", "ccitt", "jpeg"}));
    // With this option the colour scans are reduced to one bit too, so all six images change to
    // the fax encoding.
    ASSERT_EQ(Pdf({"--bilevel"}).status, 0);
    EXPECT_EQ(Encodings(), std::vector<std::string>(6, "ccitt"));
}

struct SetupCase {
    const char* name;
    std::vector<std::string> options;
    const char* title;     // expected in pdfinfo, empty for none
    const char* author;
    bool a4;
};

// GoogleTest finds this overload by the argument's type and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const SetupCase& test, std::ostream* out) { *out << test.name; }

class FcnvPdfSetupTest : public FcnvPdfTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(FcnvPdfSetupTest, DocumentInformationAndPageSize) {
    ASSERT_TRUE(zqsupport::HaveNativeTool("pdfinfo")) << "pdfinfo (poppler-utils) is not installed";
    const SetupCase& test = GetParam();
    ASSERT_EQ(Pdf(test.options).status, 0);
    // The newline put in front lets the search in field() match a key at the start of a line even
    // when it is the first one. The page range makes pdfinfo print a size line for each of the six
    // pages.
    const std::string info = "\n" + Capture("pdfinfo -f 1 -l 6 " + zqsupport::ShellQuotePath(Path("scans.pdf")) + " 2>/dev/null");
    EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
    auto field = [&](const std::string& key) {
        const std::size_t at = info.find("\n" + key + ":");
        if (at == std::string::npos) return std::string();
        // Skips the newline, the key and the colon, then the padding. For "Title:   Report" the
        // result is "Report"; a field that is absent gives an empty string, which is what a case
        // without a title expects.
        const std::size_t begin = info.find_first_not_of(' ', at + key.size() + 2);
        return info.substr(begin, info.find('\n', begin) - begin);
    };
    EXPECT_EQ(field("Title"), test.title);
    EXPECT_EQ(field("Author"), test.author);
    const std::size_t a4Pages = [&] {
        std::size_t count = 0;
        // Each page of A4 size carries this mark on its size line, so the count is 6 when every
        // page was fitted and must be 0 otherwise.
        for (std::size_t at = info.find("(A4)"); at != std::string::npos; at = info.find("(A4)", at + 1)) ++count;
        return count;
    }();
    EXPECT_EQ(a4Pages, test.a4 ? 6u : 0u) << info;
}

// The name of a case becomes part of the test name, so it must be unique and made of letters and
// digits. The titles try a semicolon and an equals sign one at a time; both together are a usage
// error.
INSTANTIATE_TEST_SUITE_P(
    Setups, FcnvPdfSetupTest,
    ::testing::Values(SetupCase{"None", {}, "", "", false},
                      SetupCase{"Title", {"--title", "Scans; March"}, "Scans; March", "", false},
                      SetupCase{"TitleWithEquals", {"--title", "a=b"}, "a=b", "", false},
                      SetupCase{"TitleOutsideAscii", {"--title", "Übersicht – März"}, "Übersicht – März", "", false},
                      SetupCase{"Setup", {"--setup", "Title=Report;Author=Ann"}, "Report", "Ann", false},
                      SetupCase{"FitA4", {"--fit-a4"}, "", "", true}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

// Every page of a multi-page TIFF and of a PDF, in order, each at its own size and depth.
TEST_F(FcnvPdfTest, EveryPageOfMultiPageInputs) {
    // Makes a PDF input with one colour and one bilevel page, so the run below reads back a
    // document that the program wrote itself.
    ASSERT_EQ(Fcnv({"pdf", "-o", "two.pdf", "scan-01-colour.jpg", "scan-04-bilevel.tif"}).status, 0);
    const Outcome run = Fcnv({"pdf", "-o", "scans.pdf", "multipage.tif", "two.pdf", "scan-06-chart.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote 6 pages to scans.pdf\n");
    // The expected order: three pages of the TIFF, two of the PDF and the chart, which makes the
    // six pages reported above.
    const std::vector<std::pair<std::string, int>> sources = {
        {"multipage.tif", 1}, {"multipage.tif", 2}, {"multipage.tif", 3}, {"two.pdf", 1}, {"two.pdf", 2},
        {"scan-06-chart.png", 1}};
    for (std::size_t page = 0; page < sources.size(); ++page) {
        SCOPED_TRACE(page + 1);
        const Outcome source = Fcnv({"info", sources[page].first, "--page", std::to_string(sources[page].second)});
        const Outcome written = Fcnv({"info", "scans.pdf", "--page", std::to_string(page + 1)});
        ASSERT_EQ(written.status, 0) << written.err;
        // "W x H pixels, B bits per pixel": the size always, the depth where the PDF keeps it.
        const std::string size = source.out.substr(0, source.out.find(" pixels"));
        EXPECT_EQ(written.out.substr(0, written.out.find(" pixels")), size);
        // The depth is compared only as bilevel or not, because an 8-bit source page may be stored
        // at 24 bits.
        EXPECT_EQ(written.out.find("1 bit per") != std::string::npos, source.out.find("1 bit per") != std::string::npos);
    }
    // One page from each of the two inputs, though they hold three and two.
    const Outcome first = Fcnv({"pdf", "-o", "first.pdf", "--first-page", "multipage.tif", "two.pdf"});
    EXPECT_EQ(first.out, "wrote 2 pages to first.pdf\n");
}

// A file that cannot be read is named, with the reason, and an earlier document stays.
TEST_F(FcnvPdfTest, AFileThatFailsToLoadIsNamedAndTheEarlierPdfStays) {
    ASSERT_EQ(Pdf({}).status, 0);
    const std::string earlier = ReadFile(Path("scans.pdf"));
    const std::string jpeg = ReadFile(Path("scan-02-colour.jpg"));
    std::FILE* cut = std::fopen(Path("cut.jpg").c_str(), "wb");
    // A third of the bytes keeps the start of the JPEG, so the file is still recognised but its
    // image data ends early.
    std::fwrite(jpeg.data(), 1, jpeg.size() / 3, cut);
    std::fclose(cut);
    // The good scan comes first, so the failure arises after one input has already been accepted.
    Outcome run = Fcnv({"pdf", "-o", "scans.pdf", "scan-01-colour.jpg", "missing.jpg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fcnv pdf: missing.jpg: No such file or directory (GetImageInfo failed with -21: the toolkit "
                       "could not describe the file (missing, unreadable or of an unknown format))\n");
    run = Fcnv({"pdf", "-o", "scans.pdf", "scan-01-colour.jpg", "cut.jpg"});
    EXPECT_EQ(run.status, 1);
    // Only the text before the bracket is compared; the detail in it is left open. Without a
    // bracket the whole message is compared.
    EXPECT_EQ(run.err.substr(0, run.err.find(" (")), "fcnv pdf: cut.jpg: damaged or cut short") << run.err;
    // Checked after both failed runs. Comparing inside EXPECT_TRUE keeps the binary content of two
    // PDFs out of a failure message.
    EXPECT_TRUE(ReadFile(Path("scans.pdf")) == earlier);
}

class FcnvXpsTest : public FcnvTest {};

TEST_F(FcnvXpsTest, TheXpsPrinterIsAvailable) {
    const Outcome run = Fcnv({"xps-available"});
    EXPECT_EQ(run.out, "yes\n");
    EXPECT_EQ(run.status, 0);
}

// Every scan a FixedPage of one XPS package (the pages are printed from BMP files, which
// fcnv load makes); one more for a single saved page.
TEST_F(FcnvXpsTest, MultiAndSaveWriteXpsPackages) {
    std::vector<std::string> arguments = {"multi", "-o", "scans.xps"};
    for (const std::string& scan : Scans()) {
        // Appending to the full name keeps the BMP names distinct even for scans that differ only
        // in extension.
        const std::string bmp = scan + ".bmp";
        ASSERT_EQ(Fcnv({"load", scan, "-o", bmp}).status, 0);
        arguments.push_back(bmp);
    }
    Outcome run = Fcnv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // Joining the two streams checks with one comparison that both are empty.
    EXPECT_EQ(run.out + run.err, "");
    run = Fcnv({"save", "scan-01-colour.jpg", "-o", "one.xps"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Other inputs reach the XPS printer as BMP pages made on the way, every page of each.
    run = Fcnv({"multi", "-o", "mixed.xps", "scan-01-colour.jpg", "multipage.tif"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(zqsupport::HaveNativeTool("xpstopng")) << "xpstopng (libgxps-utils) is not installed";
    // The pages an outside reader renders.
    auto pages = [&](const std::string& file) {
        const std::string prefix = Path(file + "-page");
        // The pages are only counted, so a very low resolution is enough. The exit status is
        // ignored: a package that cannot be rendered leaves no pictures and gives 0.
        zqsupport::RunShell("xpstopng -r 10 " + zqsupport::ShellQuotePath(Path(file)) + " " +
                            zqsupport::ShellQuotePath(prefix) + " >/dev/null 2>&1");
        // Counts upwards from 1 and stops at the first number that has no picture.
        std::size_t count = 0;
        while (Exists(prefix + "-" + std::to_string(count + 1) + ".png")) ++count;
        return count;
    };
    EXPECT_EQ(pages("scans.xps"), 6u);
    EXPECT_EQ(pages("one.xps"), 1u);
    // One page from the JPEG and three from the TIFF.
    EXPECT_EQ(pages("mixed.xps"), 4u);
}

}  // namespace
}  // namespace fcnv_test
