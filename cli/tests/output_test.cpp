// save, multi and split through the real modules: files that read back with the same
// pixels, page counts and sizes, the names the library composes, and failures that leave
// no output behind.
#include <sys/stat.h>

#include <cstdio>

#include "fcnv_runner.h"

namespace fcnv_test {
namespace {

class FcnvOutputTest : public FcnvTest {
protected:
    // The pixels of a file as the library loads it at the given depth.
    BmpImage Loaded(const std::string& file, const std::string& bits = "0") {
        const Outcome run = Fcnv({"load", file, "-o", "loaded.bmp", "--bits", bits});
        EXPECT_EQ(run.status, 0) << file << ": " << run.err;
        return ReadBmp(Path("loaded.bmp"));
    }
    std::string Info(const std::string& file, int page = 1) {
        const Outcome run = Fcnv({"info", file, "--page", std::to_string(page), "--json"});
        EXPECT_EQ(run.status, 0) << file << ": " << run.err;
        return run.out;
    }
    // Size and depth of a page, and the file's page count.
    struct PageInfo {
        int width = -1, height = -1, bits = -1, pages = -1;
    };
    PageInfo Parsed(const std::string& file, int page = 1) {
        PageInfo info;
        int number = 0;
        const std::string json = Info(file, page);
        EXPECT_EQ(std::sscanf(json.c_str(), "{\"page\": %d, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"pages\": %d}",
                              &number, &info.width, &info.height, &info.bits, &info.pages),
                  5)
            << json;
        return info;
    }
};

struct LosslessCase {
    const char* type;
    const char* sample;
    std::vector<std::string> options;
};

void PrintTo(const LosslessCase& test, std::ostream* out) { *out << test.type << " from " << test.sample; }

class FcnvLosslessSaveTest : public FcnvOutputTest, public ::testing::WithParamInterface<LosslessCase> {};

// A lossless save loads back with exactly the pixels that went in.
TEST_P(FcnvLosslessSaveTest, KeepsEveryPixel) {
    const LosslessCase& test = GetParam();
    const std::string output = std::string("saved.") + test.type;
    std::vector<std::string> arguments = {"save", test.sample, output, "--type", test.type};
    arguments.insert(arguments.end(), test.options.begin(), test.options.end());
    const Outcome run = Fcnv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const BmpImage original = Loaded(test.sample);
    const BmpImage saved = Loaded(output);
    ASSERT_TRUE(original.valid && saved.valid);
    EXPECT_EQ(saved.width, original.width);
    EXPECT_EQ(saved.height, original.height);
    EXPECT_EQ(saved.bits, original.bits);
    EXPECT_TRUE(saved.pixels == original.pixels) << "pixels differ";
}

INSTANTIATE_TEST_SUITE_P(
    Types, FcnvLosslessSaveTest,
    ::testing::Values(LosslessCase{"bmp", "scan-06-chart.png", {}}, LosslessCase{"png", "scan-01-colour.jpg", {}},
                      LosslessCase{"tif", "scan-03-gray.jpg", {}}, LosslessCase{"tif", "scan-01-colour.jpg", {"--compress"}},
                      LosslessCase{"tif", "scan-04-bilevel.tif", {"--compress"}},
                      LosslessCase{"png", "scan-05-bilevel.tif", {}}),
    [](const ::testing::TestParamInfo<LosslessCase>& info) {
        return std::string(info.param.type) + "_" + std::to_string(info.index);
    });

// Level 1 is the finest quality, level 5 the strongest compression.
TEST_F(FcnvOutputTest, SavesJpegAtEveryLevelWithSizeFallingAsTheLevelRises) {
    long previous = 0;
    for (int quality = 1; quality <= 5; ++quality) {
        const std::string output = "q" + std::to_string(quality) + ".jpg";
        const Outcome run = Fcnv({"save", "scan-01-colour.jpg", output, "--type", "jpg", "--quality", std::to_string(quality)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Info(output), Info("scan-01-colour.jpg"));
        const long size = static_cast<long>(ReadFile(Path(output)).size());
        if (quality > 1) {
            EXPECT_LT(size, previous) << "quality " << quality;
        }
        previous = size;
    }
}

TEST_F(FcnvOutputTest, BilevelSaveWritesOneBitPerPixel) {
    const Outcome run = Fcnv({"save", "scan-01-colour.jpg", "bilevel.tif", "--type", "tif", "--bilevel", "--compress"});
    ASSERT_EQ(run.status, 0) << run.err;
    const BmpImage image = Loaded("bilevel.tif");
    EXPECT_EQ(image.bits, 1);
    EXPECT_EQ(image.width, Pages("scan-01-colour.jpg")[0].width);
    if (ToolAvailable("tiffinfo")) {
        EXPECT_NE(Capture("tiffinfo '" + Path("bilevel.tif") + "' 2>/dev/null").find("CCITT Group 4"), std::string::npos);
    }
}

// An output name without an extension gets the type's.
TEST_F(FcnvOutputTest, AddsTheTypeExtensionToANameWithoutOne) {
    const Outcome run = Fcnv({"save", "scan-06-chart.png", "chart", "--type", "png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists(Path("chart.png")));
    EXPECT_FALSE(Exists(Path("chart")));
}

TEST_F(FcnvOutputTest, SaveFailuresLeaveNoFile) {
    Outcome run = Fcnv({"save", "missing.png", "out.png", "--type", "png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv save: GetImageInfo failed with -21: the toolkit could not describe the file (missing, "
                       "unreadable or of an unknown format)\n");
    run = Fcnv({"save", "scan-06-chart.png", "no/such/folder/out.png", "--type", "png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv save: SaveImageFile failed with -15: the output file could not be created or written\n");
    EXPECT_FALSE(Exists(Path("out.png")));
}

// Files from several folders become one folder and names relative to it.
TEST_F(FcnvOutputTest, MultiWritesOnePagePerFileFromSeveralFolders) {
    ASSERT_EQ(mkdir(Path("a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("b").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("b/c").c_str(), 0700), 0);
    ASSERT_EQ(std::rename(Path("scan-04-bilevel.tif").c_str(), Path("a/first.tif").c_str()), 0);
    ASSERT_EQ(std::rename(Path("scan-01-colour.jpg").c_str(), Path("b/c/second.jpg").c_str()), 0);
    const std::vector<std::string> inputs = {"a/first.tif", "b/c/second.jpg", Path("scan-06-chart.png")};
    std::vector<std::string> arguments = {"multi", "book.tif"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), {"--type", "tif", "--compress"});
    const Outcome run = Fcnv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    for (std::size_t page = 0; page < inputs.size(); ++page) {
        SCOPED_TRACE(inputs[page]);
        const PageInfo single = Parsed(inputs[page]);
        const PageInfo inBook = Parsed("book.tif", static_cast<int>(page) + 1);
        EXPECT_EQ(inBook.width, single.width);
        EXPECT_EQ(inBook.height, single.height);
        EXPECT_EQ(inBook.bits, single.bits);
        EXPECT_EQ(inBook.pages, 3);
    }
    EXPECT_TRUE(Loaded("book.tif").pixels == Loaded("a/first.tif").pixels);
}

TEST_F(FcnvOutputTest, MultiFailureDeletesThePartialFile) {
    const Outcome run = Fcnv({"multi", "book.tif", "scan-04-bilevel.tif", "missing.tif", "--type", "tif"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv multi: SaveMultiImageFile failed with -22: loading an image failed\n");
    EXPECT_FALSE(Exists(Path("book.tif")));
}

TEST_F(FcnvOutputTest, SplitWritesNumberedBmpFiles) {
    ASSERT_EQ(mkdir(Path("pages").c_str(), 0700), 0);
    Outcome run = Fcnv({"split", "multipage.tif", "pages/"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::vector<PageSize>& pages = Pages("multipage.tif");
    for (std::size_t page = 1; page <= pages.size(); ++page) {
        char name[64];
        std::snprintf(name, sizeof name, "pages/multipage_%03zu.BMP", page);
        const BmpImage image = ReadBmp(Path(name));
        ASSERT_TRUE(image.valid) << name;
        EXPECT_EQ(image.width, pages[page - 1].width);
        EXPECT_EQ(std::abs(image.height), pages[page - 1].height);
    }
    // A file of one page gives one file without a number.
    run = Fcnv({"split", "scan-06-chart.png", "pages"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBmp(Path("pages/scan-06-chart.BMP")).valid);
}

TEST_F(FcnvOutputTest, SplitFailures) {
    Outcome run = Fcnv({"split", "multipage.tif", "no-such-folder"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv split: no-such-folder: no such folder\n");
    run = Fcnv({"split", "missing.tif", "."});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv split: SplitToBmpFiles failed with -21: the toolkit could not describe the file "
                       "(missing, unreadable or of an unknown format)\n");
}

}  // namespace
}  // namespace fcnv_test
