// save, multi and split through the real modules: files that read back with the same
// pixels, page counts and sizes, the names the library composes, and failures that leave
// no output behind.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "fcnv_runner.h"

namespace fcnv_test {
namespace {

// Reads results back through fcnv itself: Loaded turns any file into pixels with load, and Parsed
// turns the JSON of info into numbers. A test can thus compare an output with its source whatever
// the two formats are.
class FcnvOutputTest : public FcnvTest {
protected:
    // The pixels of a file as the library loads it at the given depth.
    BmpImage Loaded(const std::string& file, const std::string& bits = "0") {
        // Every call writes over the same loaded.bmp, so callers keep the returned image and not
        // the file. The status is checked with EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        const Outcome run = Fcnv({"load", file, "-o", "loaded.bmp", "--bits", bits});
        EXPECT_EQ(run.status, 0) << file << ": " << run.err;
        return ReadBmp(Path("loaded.bmp"));
    }
    // Always passes --page, so the result describes exactly the page asked for, page 1 by default.
    std::string Info(const std::string& file, int page = 1) {
        const Outcome run = Fcnv({"info", file, "--page", std::to_string(page), "--json"});
        EXPECT_EQ(run.status, 0) << file << ": " << run.err;
        return run.out;
    }
    // Size and depth of a page, and the file's page count.
    struct PageInfo {
        // A field that could not be parsed stays at -1, which no real size, depth or page count
        // equals.
        int width = -1, height = -1, bits = -1, pages = -1;
    };
    // Takes the JSON apart with sscanf and expects 5 conversions. The file name is skipped by
    // %*[^"], which reads up to the next quote and does not count; the page number is read only to
    // reach the fields behind it.
    PageInfo Parsed(const std::string& file, int page = 1) {
        PageInfo info;
        int number = 0;
        const std::string json = Info(file, page);
        EXPECT_EQ(std::sscanf(json.c_str(), "{\"file\": \"%*[^\"]\", \"page\": %d, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"pages\": %d}",
                              &number, &info.width, &info.height, &info.bits, &info.pages),
                  5)
            << json;
        return info;
    }
};

// The type doubles as the extension of the output, and the options are appended to the save
// command as they are.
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
    // No --type is passed, so the extension alone picks the format: type tif writes saved.tif.
    const std::string output = std::string("saved.") + test.type;
    std::vector<std::string> arguments = {"save", test.sample, "-o", output};
    arguments.insert(arguments.end(), test.options.begin(), test.options.end());
    const Outcome run = Fcnv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    // The source goes through load as well, so both sides are decoded pixels. A JPEG source is
    // therefore measured by what it decodes to, and the loss it already carries does not count
    // against the save.
    const BmpImage original = Loaded(test.sample);
    const BmpImage saved = Loaded(output);
    // Two images that failed to read could have equal, empty fields, so both must be valid before
    // they are compared.
    ASSERT_TRUE(original.valid && saved.valid);
    EXPECT_EQ(saved.width, original.width);
    EXPECT_EQ(saved.height, original.height);
    EXPECT_EQ(saved.bits, original.bits);
    // EXPECT_TRUE on the comparison keeps the whole pixel data out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(saved.pixels == original.pixels) << "pixels differ";
}

INSTANTIATE_TEST_SUITE_P(
    Types, FcnvLosslessSaveTest,
    ::testing::Values(LosslessCase{"bmp", "scan-06-chart.png", {}}, LosslessCase{"png", "scan-01-colour.jpg", {}},
                      LosslessCase{"tif", "scan-03-gray.jpg", {}}, LosslessCase{"tif", "scan-01-colour.jpg", {"--compress"}},
                      LosslessCase{"tif", "scan-04-bilevel.tif", {"--compress"}},
                      LosslessCase{"png", "scan-05-bilevel.tif", {}}),
    [](const ::testing::TestParamInfo<LosslessCase>& info) {
        // Test names must be unique and tif appears three times, so the index is added: tif_2,
        // tif_3 and tif_4.
        return std::string(info.param.type) + "_" + std::to_string(info.index);
    });

// Level 1 is the finest quality, level 5 the strongest compression.
TEST_F(FcnvOutputTest, SavesJpegAtEveryLevelWithSizeFallingAsTheLevelRises) {
    // Holds the size of the file one level finer; it means nothing until the first pass has set
    // it.
    long previous = 0;
    for (int quality = 1; quality <= 5; ++quality) {
        const std::string output = "q" + std::to_string(quality) + ".jpg";
        const Outcome run = Fcnv({"save", "scan-01-colour.jpg", "-o", output, "--quality", std::to_string(quality)});
        ASSERT_EQ(run.status, 0) << run.err;
        const PageInfo saved = Parsed(output), original = Parsed("scan-01-colour.jpg");
        EXPECT_EQ(saved.width, original.width);
        EXPECT_EQ(saved.height, original.height);
        EXPECT_EQ(saved.bits, original.bits);
        const long size = static_cast<long>(ReadFile(Path(output)).size());
        if (quality > 1) {
            // The size must fall strictly from level to level. Level 1 has nothing to be compared
            // with and is left out.
            EXPECT_LT(size, previous) << "quality " << quality;
        }
        previous = size;
    }
}

TEST_F(FcnvOutputTest, BilevelSaveWritesOneBitPerPixel) {
    const Outcome run = Fcnv({"save", "scan-01-colour.jpg", "-o", "bilevel.tif", "--bilevel", "--compress"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Loaded asks for depth "0", the file's own, so the 1 bit found below comes from the saved
    // file and not from a conversion while loading.
    const BmpImage image = Loaded("bilevel.tif");
    EXPECT_EQ(image.bits, 1);
    EXPECT_EQ(image.width, Pages("scan-01-colour.jpg")[0].width);
    // A missing tiffinfo fails the test instead of skipping it, so the compression check cannot
    // drop out unnoticed.
    ASSERT_TRUE(zqsupport::HaveNativeTool("tiffinfo")) << "tiffinfo (libtiff-tools) is not installed";
    // The compression does not show in loaded pixels, so it is read from tiffinfo's report; its
    // warnings on standard error are dropped.
    EXPECT_NE(Capture("tiffinfo " + zqsupport::ShellQuotePath(Path("bilevel.tif")) + " 2>/dev/null").find("CCITT Group 4"),
              std::string::npos);
}

// An output name without an extension gets the type's; --type names it in any case, and
// it may stand beside an extension the types do not use.
TEST_F(FcnvOutputTest, TypeFromTheExtensionOrFromType) {
    // The name has no extension, so the file must be chart.png, with nothing left under the bare
    // name.
    Outcome run = Fcnv({"save", "scan-06-chart.png", "-o", "chart", "--type", "PNG"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists(Path("chart.png")));
    EXPECT_FALSE(Exists(Path("chart")));
    run = Fcnv({"save", "scan-06-chart.png", "-o", "chart.data", "-t", "tiff"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The length 4 is needed because the literal holds a zero byte: built without it, the string
    // would end after "II*". These bytes open a little-endian TIFF, so --type decides the content
    // although the name says data.
    EXPECT_EQ(ReadFile(Path("chart.data")).substr(0, 4), std::string("II*\0", 4));
    for (const char* name : {"upper.JPG", "long.jpeg", "long.TIFF", "page.Bmp"}) {
        run = Fcnv({"save", "scan-06-chart.png", "-o", name});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    }
    // The first bytes show that the content follows the extension in any case and spelling: FF D8
    // FF opens a JPEG file, II a little-endian TIFF and BM a BMP.
    EXPECT_EQ(ReadFile(Path("upper.JPG")).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(ReadFile(Path("long.jpeg")).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(ReadFile(Path("long.TIFF")).substr(0, 2), "II");
    EXPECT_EQ(ReadFile(Path("page.Bmp")).substr(0, 2), "BM");
}

// A percentage goes to the level whose encoder quality is nearest: the same bytes as that level.
TEST_F(FcnvOutputTest, QualityPercentagesMapToLevels) {
    struct Mapping {
        const char* quality;
        const char* level;
    };
    // A bare number above 5 is a percentage even without the sign, so "90" and "70%" are both
    // percentages. 95 and 96 share level 1, and everything from 50 down to 5 percent listed here
    // ends at level 5.
    for (const Mapping& mapping : {Mapping{"96", "1"}, Mapping{"95%", "1"}, Mapping{"90", "2"}, Mapping{"80", "3"},
                                   Mapping{"70%", "4"}, Mapping{"5%", "5"}, Mapping{"50", "5"}}) {
        SCOPED_TRACE(mapping.quality);
        ASSERT_EQ(Fcnv({"save", "scan-01-colour.jpg", "-o", "percent.jpg", "-q", mapping.quality}).status, 0);
        ASSERT_EQ(Fcnv({"save", "scan-01-colour.jpg", "-o", "level.jpg", "-q", mapping.level}).status, 0);
        // Equal bytes show that both runs used the same encoder setting; similar sizes would not
        // prove it.
        EXPECT_TRUE(ReadFile(Path("percent.jpg")) == ReadFile(Path("level.jpg")));
    }
}

// The first run fails on its input, the second on the folder of its output, and each must name the
// path at fault.
TEST_F(FcnvOutputTest, SaveFailuresLeaveNoFile) {
    Outcome run = Fcnv({"save", "missing.png", "-o", "out.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv save: missing.png: No such file or directory (GetImageInfo failed with -21: the toolkit "
                       "could not describe the file (missing, unreadable or of an unknown format))\n");
    run = Fcnv({"save", "scan-06-chart.png", "-o", "no/such/folder/out.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv save: no/such/folder/out.png: cannot write there: No such file or directory\n");
    EXPECT_FALSE(Exists(Path("out.png")));
}

// Files from several folders become one folder and names relative to it.
TEST_F(FcnvOutputTest, MultiWritesOnePagePerFileFromSeveralFolders) {
    // mkdir makes one level at a time, so b has to exist before b/c.
    ASSERT_EQ(mkdir(Path("a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("b").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("b/c").c_str(), 0700), 0);
    // The samples are moved, not copied, so they can be found only through their folders.
    ASSERT_EQ(std::rename(Path("scan-04-bilevel.tif").c_str(), Path("a/first.tif").c_str()), 0);
    ASSERT_EQ(std::rename(Path("scan-01-colour.jpg").c_str(), Path("b/c/second.jpg").c_str()), 0);
    // Two relative paths and an absolute one, whose nearest common folder is the working folder
    // itself; the names inside it are a/first.tif, b/c/second.jpg and scan-06-chart.png.
    const std::vector<std::string> inputs = {"a/first.tif", "b/c/second.jpg", Path("scan-06-chart.png")};
    std::vector<std::string> arguments = {"multi", "-o", "book.tif"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    // The option comes after the files, so this also covers options that follow the inputs.
    arguments.insert(arguments.end(), {"--compress"});
    const Outcome run = Fcnv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    for (std::size_t page = 0; page < inputs.size(); ++page) {
        SCOPED_TRACE(inputs[page]);
        const PageInfo single = Parsed(inputs[page]);
        // Pages follow the order of the inputs: inputs[0] is page 1 of the book, inputs[2] page 3.
        const PageInfo inBook = Parsed("book.tif", static_cast<int>(page) + 1);
        EXPECT_EQ(inBook.width, single.width);
        EXPECT_EQ(inBook.height, single.height);
        EXPECT_EQ(inBook.bits, single.bits);
        EXPECT_EQ(inBook.pages, 3);
    }
    // A load without --page takes the first page, so the book is compared with its first input.
    EXPECT_TRUE(Loaded("book.tif").pixels == Loaded("a/first.tif").pixels);
}

// Paths as the platform writes them (backslashes on Windows): inputs in another folder, an
// absolute one, and outputs in a folder of their own, with nothing left beside them.
TEST_F(FcnvOutputTest, PathsInThePlatformsOwnSpelling) {
    ASSERT_TRUE(std::filesystem::create_directories(Path("in/deep")));
    ASSERT_TRUE(std::filesystem::create_directory(Path("out")));
    std::filesystem::copy_file(Path("scan-04-bilevel.tif"), Path("in/deep/first.tif"));
    // Mixes an absolute output, a relative input and an absolute input in one run.
    Outcome run = Fcnv({"multi", "-o", NativeSpelling(Path("out/book.tif")), NativeSpelling("in/deep/first.tif"),
                        NativeSpelling(Path("scan-06-chart.png"))});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Parsed("out/book.tif").pages, 2);
    run = Fcnv({"save", NativeSpelling("in/deep/first.tif"), "-o", NativeSpelling("out/first.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The folder out/pages is not made beforehand; split has to create it.
    run = Fcnv({"split", NativeSpelling(Path("multipage.tif")), "-o", NativeSpelling("out/pages/")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(Path("out")))
        written.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(written.begin(), written.end());
    // The listing does not descend, so pages counts as one entry. A temporary file left by any of
    // the three runs would show up as a further name.
    EXPECT_EQ(written, (std::vector<std::string>{"book.tif", "first.png", "pages"}));
    EXPECT_EQ(Loaded("out/first.png").pixels, Loaded("in/deep/first.tif").pixels);
    EXPECT_TRUE(ReadBmp(Path("out/pages/multipage_003.BMP")).valid);
}

// Every page of a multi-page input, in order; --first-page keeps one page per file.
TEST_F(FcnvOutputTest, MultiTakesEveryPageOfEachFile) {
    Outcome run = Fcnv({"multi", "-o", "book.tif", "scan-04-bilevel.tif", "multipage.tif", "scan-06-chart.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    // One page, three pages and one page make 5.
    EXPECT_EQ(Parsed("book.tif").pages, 5);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const PageInfo source = Parsed("multipage.tif", page);
        // The one page of scan-04-bilevel.tif comes first, so pages 1 to 3 of the source are pages
        // 2 to 4 of the book.
        const PageInfo inBook = Parsed("book.tif", page + 1);
        EXPECT_EQ(inBook.width, source.width);
        EXPECT_EQ(inBook.height, source.height);
        ASSERT_EQ(Fcnv({"load", "multipage.tif", "--page", std::to_string(page), "-o", "source.bmp"}).status, 0);
        ASSERT_EQ(Fcnv({"load", "book.tif", "--page", std::to_string(page + 1), "-o", "copy.bmp"}).status, 0);
        EXPECT_TRUE(ReadBmp(Path("source.bmp")).pixels == ReadBmp(Path("copy.bmp")).pixels);
    }
    run = Fcnv({"multi", "-o", "first.tif", "--first-page", "scan-04-bilevel.tif", "multipage.tif"});
    ASSERT_EQ(run.status, 0) << run.err;
    // One page from each of the two files; without --first-page it would be 1 + 3.
    EXPECT_EQ(Parsed("first.tif").pages, 2);
}

// A failure names the file and keeps what stood under the output's name.
TEST_F(FcnvOutputTest, MultiFailureKeepsAnEarlierOutput) {
    // Puts a known file under the output's name before the run; the copy's source stays there for
    // the comparison at the end.
    std::filesystem::copy_file(Path("multipage.tif"), Path("book.tif"));
    const Outcome run = Fcnv({"multi", "-o", "book.tif", "scan-04-bilevel.tif", "missing.tif"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv multi: missing.tif: No such file or directory (GetImageInfo failed with -21: the toolkit "
                       "could not describe the file (missing, unreadable or of an unknown format))\n");
    EXPECT_EQ(ReadFile(Path("book.tif")), ReadFile(Path("multipage.tif")));
}

TEST_F(FcnvOutputTest, SplitWritesNumberedBmpFiles) {
    // The folder does not exist yet and is made by the run.
    Outcome run = Fcnv({"split", "multipage.tif", "-o", "pages/"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::vector<PageSize>& pages = Pages("multipage.tif");
    for (std::size_t page = 1; page <= pages.size(); ++page) {
        char name[64];
        // The number has at least three digits, so page 2 is pages/multipage_002.BMP. The
        // upper-case extension matters where file names are case-sensitive.
        std::snprintf(name, sizeof name, "pages/multipage_%03zu.BMP", page);
        const BmpImage image = ReadBmp(Path(name));
        ASSERT_TRUE(image.valid) << name;
        EXPECT_EQ(image.width, pages[page - 1].width);
        EXPECT_EQ(std::abs(image.height), pages[page - 1].height);
    }
    // A file of one page gives one file without a number.
    run = Fcnv({"split", "scan-06-chart.png", "-o", "pages"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBmp(Path("pages/scan-06-chart.BMP")).valid);
}

TEST_F(FcnvOutputTest, SplitFailures) {
    // Here the parent folders are missing too, and split refuses instead of making the whole
    // chain.
    Outcome run = Fcnv({"split", "multipage.tif", "-o", "no/such/folder"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fcnv split: no/such/folder: cannot write there: No such file or directory\n");
    run = Fcnv({"split", "missing.tif", "-o", "pages"});
    EXPECT_EQ(run.status, 1);
    // The call named here is SplitToBmpFiles, where the other commands report GetImageInfo for a
    // missing file.
    EXPECT_EQ(run.err, "fcnv split: missing.tif: No such file or directory (SplitToBmpFiles failed with -21: the "
                       "toolkit could not describe the file (missing, unreadable or of an unknown format))\n");
    // The folder was not there before this run, so a failed split has to leave none behind.
    EXPECT_FALSE(Exists(Path("pages"))) << "the folder made for the run stays behind";
}

}  // namespace
}  // namespace fcnv_test
