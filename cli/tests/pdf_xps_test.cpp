// pdf and XPS output of the sample scans: page counts and encodings as outside readers see
// them, the document information, and the library's own reader reading the PDF back.
#include <cstdio>

#include "fcnv_runner.h"

namespace fcnv_test {
namespace {

class FcnvPdfTest : public FcnvTest {
protected:
    Outcome Pdf(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"pdf", "scans.pdf"};
        for (const std::string& scan : Scans()) arguments.push_back(scan);
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Fcnv(arguments);
    }
    // The "enc" column of pdfimages -list, one entry per image.
    std::vector<std::string> Encodings() {
        std::vector<std::string> encodings;
        const std::string listing = Capture("pdfimages -list '" + Path("scans.pdf") + "' 2>/dev/null | tail -n +3");
        std::size_t start = 0;
        while (start < listing.size()) {
            const std::size_t end = listing.find('\n', start);
            char encoding[32] = {0};
            if (std::sscanf(listing.substr(start, end - start).c_str(), "%*d %*d %*s %*d %*d %*s %*d %*d %31s", encoding) == 1)
                encodings.push_back(encoding);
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
    EXPECT_EQ(ReadFile(Path("scans.pdf")).compare(0, 8, "%PDF-1.3"), 0);
    const std::vector<std::string> scans = Scans();
    for (std::size_t page = 0; page < scans.size(); ++page) {
        const Outcome info = Fcnv({"info", "scans.pdf", "--page", std::to_string(page + 1), "--json"});
        ASSERT_EQ(info.status, 0) << info.err;
        const PageSize& drawn = Pages(scans[page])[0];
        char expected[160];
        // Bilevel scans stay bilevel; every other page becomes a colour JPEG.
        std::snprintf(expected, sizeof expected,
                      "{\"page\": %zu, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"pages\": 6}\n", page + 1,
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
    EXPECT_EQ(beyond.err, "fcnv load: GetImageInfoEx failed with -12: the PDF has no such page, or the page holds no "
                          "image the reader accepts\n");
    EXPECT_FALSE(Exists(Path("page7.bmp")));
}

TEST_F(FcnvPdfTest, EncodingsAsAnOutsideReaderSeesThem) {
    if (!ToolAvailable("pdfimages")) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    ASSERT_EQ(Pdf({"--quality", "5"}).status, 0);
    EXPECT_EQ(Encodings(), (std::vector<std::string>{"jpeg", "jpeg", "jpeg", "ccitt", "ccitt", "jpeg"}));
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

void PrintTo(const SetupCase& test, std::ostream* out) { *out << test.name; }

class FcnvPdfSetupTest : public FcnvPdfTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(FcnvPdfSetupTest, DocumentInformationAndPageSize) {
    if (!ToolAvailable("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    const SetupCase& test = GetParam();
    ASSERT_EQ(Pdf(test.options).status, 0);
    const std::string info = "\n" + Capture("pdfinfo -f 1 -l 6 '" + Path("scans.pdf") + "' 2>/dev/null");
    EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
    auto field = [&](const std::string& key) {
        const std::size_t at = info.find("\n" + key + ":");
        if (at == std::string::npos) return std::string();
        const std::size_t begin = info.find_first_not_of(' ', at + key.size() + 2);
        return info.substr(begin, info.find('\n', begin) - begin);
    };
    EXPECT_EQ(field("Title"), test.title);
    EXPECT_EQ(field("Author"), test.author);
    const std::size_t a4Pages = [&] {
        std::size_t count = 0;
        for (std::size_t at = info.find("(A4)"); at != std::string::npos; at = info.find("(A4)", at + 1)) ++count;
        return count;
    }();
    EXPECT_EQ(a4Pages, test.a4 ? 6u : 0u) << info;
}

INSTANTIATE_TEST_SUITE_P(
    Setups, FcnvPdfSetupTest,
    ::testing::Values(SetupCase{"None", {}, "", "", false},
                      SetupCase{"Title", {"--title", "Scans; March"}, "Scans; March", "", false},
                      SetupCase{"TitleWithEquals", {"--title", "a=b"}, "a=b", "", false},
                      SetupCase{"TitleOutsideAscii", {"--title", "Übersicht – März"}, "Übersicht – März", "", false},
                      SetupCase{"Setup", {"--setup", "Title=Report;Author=Ann"}, "Report", "Ann", false},
                      SetupCase{"FitA4", {"--fit-a4"}, "", "", true}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST_F(FcnvPdfTest, AFileThatFailsToLoadFailsTheJobAndLeavesNoPdf) {
    const Outcome run = Fcnv({"pdf", "scans.pdf", "scan-01-colour.jpg", "missing.jpg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fcnv pdf: ConvertFilesToPdf failed with -24: a bitmap could not be turned into a DIB or back, "
                       "or a listed file failed to load\n");
    EXPECT_FALSE(Exists(Path("scans.pdf")));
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
    std::vector<std::string> arguments = {"multi", "scans.xps"};
    for (const std::string& scan : Scans()) {
        const std::string bmp = scan + ".bmp";
        ASSERT_EQ(Fcnv({"load", scan, "-o", bmp}).status, 0);
        arguments.push_back(bmp);
    }
    arguments.insert(arguments.end(), {"--type", "xps"});
    Outcome run = Fcnv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    run = Fcnv({"save", "scan-01-colour.jpg", "one.xps", "--type", "xps"});
    ASSERT_EQ(run.status, 0) << run.err;
    if (!ToolAvailable("xpstopng")) GTEST_SKIP() << "xpstopng (libgxps-utils) is not installed";
    // The pages an outside reader renders.
    auto pages = [&](const std::string& file) {
        const std::string prefix = Path(file + "-page");
        std::system(("xpstopng -r 10 '" + Path(file) + "' '" + prefix + "' >/dev/null 2>&1").c_str());
        std::size_t count = 0;
        while (Exists(prefix + "-" + std::to_string(count + 1) + ".png")) ++count;
        return count;
    };
    EXPECT_EQ(pages("scans.xps"), 6u);
    EXPECT_EQ(pages("one.xps"), 1u);
}

}  // namespace
}  // namespace fcnv_test
