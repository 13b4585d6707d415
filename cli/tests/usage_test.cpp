// Command lines that are wrong exit with 2 before the library is asked anything; a host
// without the library says so and exits with 3.
#include <sys/stat.h>

#include <fstream>

#include "fcnv_runner.h"

namespace fcnv_test {
namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const UsageCase& test, std::ostream* out) { *out << test.name; }

class FcnvUsageTest : public FcnvTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(FcnvUsageTest, ExitsWithTwoAndWritesNothing) {
    const Outcome run = Fcnv(GetParam().arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    EXPECT_FALSE(Exists(Path("out.bmp")));
    EXPECT_FALSE(Exists(Path("out.png")));
    EXPECT_FALSE(Exists(Path("out.pdf")));
}

INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, FcnvUsageTest,
    ::testing::Values(
        UsageCase{"NoSubcommand", {}},
        UsageCase{"UnknownSubcommand", {"convert", "a.png"}},
        UsageCase{"InfoWithoutFile", {"info"}},
        UsageCase{"InfoPageZero", {"info", "scan-01-colour.jpg", "--page", "0"}},
        UsageCase{"InfoPageNotANumber", {"info", "scan-01-colour.jpg", "--page", "two"}},
        UsageCase{"LoadWithoutOutput", {"load", "scan-01-colour.jpg"}},
        UsageCase{"LoadBadDepth", {"load", "scan-01-colour.jpg", "-o", "out.bmp", "--bits", "3"}},
        UsageCase{"LoadDepthOfLaterPage", {"load", "multipage.tif", "-o", "out.bmp", "--page", "2", "--bits", "8"}},
        UsageCase{"SaveWithoutType", {"save", "scan-06-chart.png", "out.png"}},
        UsageCase{"SaveUnknownType", {"save", "scan-06-chart.png", "out.png", "--type", "gif"}},
        UsageCase{"SavePdfType", {"save", "scan-06-chart.png", "out.pdf", "--type", "pdf"}},
        UsageCase{"SaveQualityOutOfRange", {"save", "scan-06-chart.png", "out.png", "--type", "jpg", "--quality", "6"}},
        UsageCase{"SaveQualityForPng", {"save", "scan-06-chart.png", "out.png", "--type", "png", "--quality", "2"}},
        UsageCase{"SaveCompressForBmp", {"save", "scan-06-chart.png", "out.bmp", "--type", "bmp", "--compress"}},
        UsageCase{"MultiWithoutFiles", {"multi", "out.tif", "--type", "tif"}},
        UsageCase{"SplitWithoutFolder", {"split", "multipage.tif"}},
        UsageCase{"PdfWithoutFiles", {"pdf", "out.pdf"}},
        UsageCase{"PdfTitleAndSetup", {"pdf", "out.pdf", "scan-01-colour.jpg", "--title", "T", "--setup", "Author=A"}},
        UsageCase{"PdfFitWithTitle", {"pdf", "out.pdf", "scan-01-colour.jpg", "--fit-a4", "--title", "T"}},
        UsageCase{"PdfEmptyTitle", {"pdf", "out.pdf", "scan-01-colour.jpg", "--title", ""}},
        UsageCase{"PdfTitleWithPairSeparators", {"pdf", "out.pdf", "scan-01-colour.jpg", "--title", "a=b;c"}},
        UsageCase{"NameNotUtf8", {"info", "scan-\xff.png"}}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(FcnvUsageTest, HelpExitsWithZero) {
    const Outcome run = Fcnv({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* command : {"info", "load", "save", "multi", "split", "pdf", "xps-available"})
        EXPECT_NE(run.out.find(command), std::string::npos) << command;
}

// The program alone in a folder, with the platform layer but without the library.
TEST_F(FcnvUsageTest, MissingLibraryExitsWithThree) {
    const std::string alone = Path("alone");
    ASSERT_EQ(mkdir(alone.c_str(), 0700), 0);
    for (const char* file : {"fcnv", "libwinapi.so"}) {
        std::ifstream in(BinDir() + "/" + file, std::ios::binary);
        std::ofstream out(alone + "/" + file, std::ios::binary);
        out << in.rdbuf();
    }
    chmod((alone + "/fcnv").c_str(), 0755);
    const Outcome run = Fcnv({"info", "scan-01-colour.jpg"}, alone + "/fcnv");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("fcnv info: the library ZqPmFcnv could not be loaded"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace fcnv_test
