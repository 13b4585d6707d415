// The output's type from --type and the extension, and --quality's levels and percentages.
#include <gtest/gtest.h>

#include "output_type.h"
#include "quality_level.h"

namespace fcnv {
namespace {

// One call of ResolveOutput. An empty type stands for a command without --type, and writable lists
// the types the command can produce.
struct ResolveCase {
    const char* name;
    const char* output;
    const char* type;
    std::vector<ImgFileType> writable;
    ImgFileType expected;   // 0: refused
    const char* path;       // the final name, or a part of the refusal
};

void PrintTo(const ResolveCase& test, std::ostream* out) { *out << test.name; }

class ResolveOutputTest : public ::testing::TestWithParam<ResolveCase> {};

// An empty return value means success and a filled target. For a refused case only the message is
// checked, and the target is not looked at.
TEST_P(ResolveOutputTest, TypeAndName) {
    const ResolveCase& test = GetParam();
    OutputTarget target;
    const std::string problem = ResolveOutput(test.output, test.type, test.writable, target);
    if (test.expected == 0) {
        // Searches for a part of the message, so the words around it may change without breaking
        // the case.
        EXPECT_NE(problem.find(test.path), std::string::npos) << problem;
        return;
    }
    EXPECT_EQ(problem, "");
    EXPECT_EQ(target.type, test.expected);
    EXPECT_EQ(target.path, test.path);
}

// The order matters: the refusal lists the types in this order, as in "bmp, png, jpg, tif or xps".
const std::vector<ImgFileType> kSaveTypes = {IMG_FILE_BMP, IMG_FILE_PNG, IMG_FILE_JPEG, IMG_FILE_TIFF, IMG_FILE_XPS};

INSTANTIATE_TEST_SUITE_P(
    Outputs, ResolveOutputTest,
    ::testing::Values(
        ResolveCase{"Extension", "a/b.png", "", kSaveTypes, IMG_FILE_PNG, "a/b.png"},
        ResolveCase{"UpperCase", "B.TIF", "", kSaveTypes, IMG_FILE_TIFF, "B.TIF"},
        ResolveCase{"LongSpellings", "c.jpeg", "", kSaveTypes, IMG_FILE_JPEG, "c.jpeg"},
        ResolveCase{"TiffSpelledOut", "c.Tiff", "TIF", kSaveTypes, IMG_FILE_TIFF, "c.Tiff"},
        ResolveCase{"TypeAddsItsExtension", "page", "tiff", kSaveTypes, IMG_FILE_TIFF, "page.tif"},
        ResolveCase{"TrailingDotGoes", "page.", "png", kSaveTypes, IMG_FILE_PNG, "page.png"},
        ResolveCase{"DotInAFolderIsNoExtension", "v1.2/page", "bmp", kSaveTypes, IMG_FILE_BMP,
                    "v1.2/page.bmp"},
        ResolveCase{"TypeBesideAnOddExtension", "scan.data", "jpg", kSaveTypes, IMG_FILE_JPEG, "scan.data"},
        ResolveCase{"Contradiction", "a.png", "jpg", kSaveTypes, 0,
                    "the extension says png but --type says jpg"},
        ResolveCase{"NoTypeAtAll", "page", "", kSaveTypes, 0, "no extension"},
        ResolveCase{"HiddenNameHasNoExtension", ".profile", "", kSaveTypes, 0, "no extension"},
        ResolveCase{"OddExtension", "a.gif", "", kSaveTypes, 0, "names no type"},
        ResolveCase{"UnknownType", "a.png", "gif", kSaveTypes, 0, "unknown type"},
        ResolveCase{"NotWrittenHere", "a.pdf", "", kSaveTypes, 0,
                    "writes bmp, png, jpg, tif or xps, not pdf"},
        ResolveCase{"OnlyPdf", "a.tif", "", {IMG_FILE_PDF}, 0, "writes pdf, not tif"},
        ResolveCase{"StandardOutputKeepsItsName", "-", "png", kSaveTypes, IMG_FILE_PNG, "-"},
        ResolveCase{"StandardOutputNeedsAType", "-", "", kSaveTypes, 0,
                    "standard output (-o -) has no extension"},
        ResolveCase{"StandardOutputOfTheOneType", "-", "", {IMG_FILE_PDF}, IMG_FILE_PDF, "-"}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

// Bare 1 to 5 are levels, while larger numbers and those with a percent sign are percentages, so
// "1" is level 1 but "1%" is level 5.
TEST(QualityLevel, LevelsAndPercentages) {
    struct Case {
        const char* text;
        std::int32_t level;  // 0: refused
    };
    // The pairs 61 and 62, 74 and 75, 86 and 87, 94 and 95 stand on both sides of each change of
    // level. "0003" is refused although its value is 3.
    for (const Case& test : {Case{"1", 1}, Case{"5", 5}, Case{"6", 5}, Case{"61", 5}, Case{"62", 4}, Case{"74", 4},
                             Case{"75", 3}, Case{"86", 3}, Case{"87", 2}, Case{"94", 2}, Case{"95", 1}, Case{"100", 1},
                             Case{"1%", 5}, Case{"5%", 5}, Case{"96%", 1}, Case{"0", 0}, Case{"101", 0}, Case{"0%", 0},
                             Case{"", 0}, Case{"%", 0}, Case{"-3", 0}, Case{"3.5", 0}, Case{"high", 0}, Case{"0003", 0}}) {
        // Set anew for each text, so a level from the text before cannot pass for this one's
        // result.
        std::int32_t level = 0;
        const std::string problem = ParseQuality(test.text, level);
        if (test.level == 0) {
            EXPECT_NE(problem, "") << test.text;
        } else {
            EXPECT_EQ(problem, "") << test.text;
            EXPECT_EQ(level, test.level) << test.text;
        }
    }
    // The documented percentages of the levels are the encoder's, falling level by level.
    for (int level = 1; level < 5; ++level) EXPECT_GT(LevelPercent(level), LevelPercent(level + 1));
}

}  // namespace
}  // namespace fcnv
