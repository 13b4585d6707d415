// Command lines that are wrong exit with 2 before the library is asked anything; a host
// without the library says so and exits with 3.
#include <filesystem>

#include "ZqPmFcnvVersion.h"
#include "fcnv_runner.h"

namespace fcnv_test {
namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

// Lets GoogleTest show the case name when a test fails, not the bytes of the struct.
void PrintTo(const UsageCase& test, std::ostream* out) { *out << test.name; }

class FcnvUsageTest : public FcnvTest, public ::testing::WithParamInterface<UsageCase> {};

// Exit status 2 is kept for a wrong command line, apart from 1 for a file that fails and 3 for a
// missing library. The message belongs on standard error, so standard output must stay empty.
TEST_P(FcnvUsageTest, ExitsWithTwoAndWritesNothing) {
    const Outcome run = Fcnv(GetParam().arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    // These are output names that the cases use. One of them existing would mean that the command
    // had begun its work before it checked its arguments.
    EXPECT_FALSE(Exists(Path("out.bmp")));
    EXPECT_FALSE(Exists(Path("out.png")));
    EXPECT_FALSE(Exists(Path("out.pdf")));
    EXPECT_FALSE(Exists(Path("out.jpg")));
    EXPECT_FALSE(Exists(Path("out.tif")));
}

INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, FcnvUsageTest,
    ::testing::Values(
        UsageCase{"NoSubcommand", {}}, UsageCase{"UnknownSubcommand", {"convert", "a.png"}},
        UsageCase{"InfoWithoutFile", {"info"}},
        UsageCase{"InfoPageZero", {"info", "scan-01-colour.jpg", "--page", "0"}},
        UsageCase{"InfoPageNotANumber", {"info", "scan-01-colour.jpg", "--page", "two"}},
        UsageCase{"LoadWithoutOutput", {"load", "scan-01-colour.jpg"}},
        UsageCase{"LoadBadDepth", {"load", "scan-01-colour.jpg", "-o", "out.bmp", "--bits", "3"}},
        UsageCase{"LoadDepthOfLaterPage",
                  {"load", "multipage.tif", "-o", "out.bmp", "--page", "2", "--bits", "8"}},
        UsageCase{"LoadToPng", {"load", "scan-01-colour.jpg", "-o", "out.png"}},
        UsageCase{"SaveWithoutOutput", {"save", "scan-06-chart.png"}},
        UsageCase{"SaveOutputAsSecondFile", {"save", "scan-06-chart.png", "out.png"}},
        UsageCase{"SaveNoExtensionNoType", {"save", "scan-06-chart.png", "-o", "out"}},
        UsageCase{"SaveUnknownExtension", {"save", "scan-06-chart.png", "-o", "out.gif"}},
        UsageCase{"SaveUnknownType", {"save", "scan-06-chart.png", "-o", "out.png", "--type", "gif"}},
        UsageCase{"SaveExtensionAgainstType", {"save", "scan-06-chart.png", "-o", "out.png", "-t", "jpg"}},
        UsageCase{"SavePdf", {"save", "scan-06-chart.png", "-o", "out.pdf"}},
        UsageCase{"SaveQualityOutOfRange",
                  {"save", "scan-06-chart.png", "-o", "out.jpg", "--quality", "101"}},
        UsageCase{"SaveQualityZeroPercent", {"save", "scan-06-chart.png", "-o", "out.jpg", "-q", "0%"}},
        UsageCase{"SaveQualityNotANumber", {"save", "scan-06-chart.png", "-o", "out.jpg", "-q", "high"}},
        UsageCase{"SaveQualityForPng", {"save", "scan-06-chart.png", "-o", "out.png", "--quality", "2"}},
        UsageCase{"SaveCompressForBmp", {"save", "scan-06-chart.png", "-o", "out.bmp", "--compress"}},
        UsageCase{"MultiWithoutFiles", {"multi", "-o", "out.tif"}},
        UsageCase{"MultiToPng", {"multi", "-o", "out.png", "scan-06-chart.png"}},
        UsageCase{"SplitWithoutFolder", {"split", "multipage.tif"}},
        UsageCase{"PdfWithoutOutput", {"pdf", "scan-01-colour.jpg", "out.pdf"}},
        UsageCase{"PdfWithoutFiles", {"pdf", "-o", "out.pdf"}},
        UsageCase{"PdfToTiff", {"pdf", "-o", "out.tif", "scan-01-colour.jpg"}},
        UsageCase{"PdfTitleAndSetup",
                  {"pdf", "-o", "out.pdf", "scan-01-colour.jpg", "--title", "T", "--setup", "Author=A"}},
        UsageCase{"PdfUnknownSetupKey", {"pdf", "-o", "out.pdf", "scan-01-colour.jpg", "--setup", "Autor=A"}},
        UsageCase{"SaveBilevelJpeg", {"save", "scan-06-chart.png", "-o", "out.jpg", "--bilevel"}},
        UsageCase{"PdfEmptyTitle", {"pdf", "-o", "out.pdf", "scan-01-colour.jpg", "--title", ""}},
        UsageCase{"PdfTitleWithPairSeparators",
                  {"pdf", "-o", "out.pdf", "scan-01-colour.jpg", "--title", "a=b;c"}},
        UsageCase{"NameNotUtf8", {"info", "scan-\xff.png"}}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// This test and the two below use the parameterized fixture without a parameter, so they must not
// call GetParam().
TEST_F(FcnvUsageTest, VersionNamesTheHostAndTheLibrary) {
    for (const char* flag : {"-V", "--version"}) {
        const Outcome run = Fcnv({flag});
        EXPECT_EQ(run.status, 0);
        // The macro must expand to a string literal, since it is joined to its neighbours at
        // compile time. It stands for both versions, so the host and the library are expected to
        // agree.
        EXPECT_EQ(run.out, "fcnv " ZQPMFCNV_VERSION_STRING " (ZqPmFcnv " ZQPMFCNV_VERSION_STRING ")\n") << flag;
    }
}

TEST_F(FcnvUsageTest, HelpExitsWithZero) {
    const Outcome run = Fcnv({"--help"});
    EXPECT_EQ(run.status, 0);
    // A plain substring search: it shows that each subcommand is mentioned, not how it is
    // described.
    for (const char* command : {"info", "load", "save", "multi", "split", "pdf", "xps-available"})
        EXPECT_NE(run.out.find(command), std::string::npos) << command;
}

// The program alone in a folder, with the platform layer but without the library.
TEST_F(FcnvUsageTest, MissingLibraryExitsWithThree) {
    const std::string alone = Path("alone");
    // create_directory returns false when the folder already exists, so this also proves that the
    // copy starts in an empty one.
    ASSERT_TRUE(std::filesystem::create_directory(alone));
    for (const std::string& file : HostFilesWithoutTheLibrary())
        std::filesystem::copy_file(BinDir() + "/" + file, alone + "/" + file);
    // The second argument runs the copied program in place of the one in BinDir(). The command
    // line itself is valid, so the run gets past the usage checks and fails only where the library
    // is needed.
    const Outcome run = Fcnv({"info", "scan-01-colour.jpg"}, ProgramFile(alone, "fcnv"));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    // Searched for rather than compared whole, which leaves room for a reason that depends on the
    // platform.
    EXPECT_NE(run.err.find("fcnv info: the library ZqPmFcnv could not be loaded"), std::string::npos) << run.err;
}

// The library there but one of its modules missing: the module is named, with status 3.
TEST_F(FcnvUsageTest, MissingModuleIsNamedAndExitsWithThree) {
    for (const char* missing : {"Ltkrn15u", "Ltfil15u", "ZqImgPdf"}) {
        const std::string alone = Path(std::string("without-") + missing);
        ASSERT_TRUE(std::filesystem::create_directory(alone));
        // The host and every library beside it (what the modules need themselves too) but one.
        const std::string suffix = ModuleFileName("");
        for (const std::string& file : HostFilesWithoutTheLibrary())
            std::filesystem::copy_file(BinDir() + "/" + file, alone + "/" + file);
        for (const auto& entry : std::filesystem::directory_iterator(BinDir())) {
            const std::string name = entry.path().filename().string();
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                name != ModuleFileName(missing) && !std::filesystem::exists(alone + "/" + name))
                std::filesystem::copy_file(entry.path(), alone + "/" + name);
        }
        const Outcome run = Fcnv({"info", "scan-01-colour.jpg"}, ProgramFile(alone, "fcnv"));
        EXPECT_EQ(run.status, 3) << missing;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(std::string("the module ") + missing + " could not be loaded"),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace
}  // namespace fcnv_test
