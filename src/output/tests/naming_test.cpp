// The output vocabulary: output names, trimming, type codes, the DIB check and progress
// percentages.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dib_bits.h"
#include "common/post_progress.h"
#include "common/trim_trailing_chars.h"
#include "common/type_codes.h"
#include "output/output_name.h"
#include "output/path_tail.h"
#include "test_names.h"

namespace {

// Checks the helpers behind the save calls on strings, numbers and blocks in memory, with no file
// written. Path and trimming cases are tables of narrow strings; Wide widens them character by
// character, which suits their plain ASCII, and Slashed gives each case a second run with the
// other separator. DIB cases are built by Header and passed on by Locate with the block's real
// size, so a block one byte smaller puts a case just past the limit.
WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

// The same case with every backslash turned into a slash.
std::string Slashed(std::string s) {
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

struct NameCase {
    const char* requested;
    ImgFileType type;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << zqsupport::Spelled(c.requested) << "_as_type_" << static_cast<int>(c.type);
}

class ComposeOutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ComposeOutputNameTest, WindowsSeparators) {
    // Starts non-empty, so a result appended to the old value instead of replacing it would fail.
    WideString name = WIDE("untouched");
    ASSERT_EQ(zq::ComposeOutputName(Wide(GetParam().requested).c_str(), GetParam().type, name), FCNV_OK);
    EXPECT_EQ(name, Wide(GetParam().expected));
}

TEST_P(ComposeOutputNameTest, SlashSeparators) {
    WideString name;
    ASSERT_EQ(zq::ComposeOutputName(Wide(Slashed(GetParam().requested)).c_str(), GetParam().type, name),
              FCNV_OK);
    // The expected path is slashed too: separators inside it pass through unchanged, and a
    // trailing slash is trimmed just as a backslash is.
    EXPECT_EQ(name, Wide(Slashed(GetParam().expected)));
}

// Only the last component decides. "scan.d" and "b.c" are folders, so "page" still gets an
// extension, while ".hidden" and the ".bmp" after "C:" are all extension and stay. "page.tar."
// ends in a lone full stop, so that goes and ".tar" remains as part of the name. "page?" has no
// extension and loses its question mark. Type 9 has an empty extension, which leaves "page." with
// the full stop alone.
INSTANTIATE_TEST_SUITE_P(
    Names, ComposeOutputNameTest,
    ::testing::Values(NameCase{"C:\\scan\\page", IMG_FILE_JPEG, "C:\\scan\\page.jpg"},
                      NameCase{"C:\\scan\\page.", IMG_FILE_TIFF, "C:\\scan\\page.tif"},
                      NameCase{"C:\\scan\\page..", IMG_FILE_BMP, "C:\\scan\\page.bmp"},
                      NameCase{"C:\\scan\\page.png", IMG_FILE_JPEG, "C:\\scan\\page.png"},
                      NameCase{"C:\\scan.d\\page", IMG_FILE_PNG, "C:\\scan.d\\page.png"},
                      NameCase{"C:\\scan\\", IMG_FILE_BMP, "C:\\scan.bmp"},
                      NameCase{"C:\\scan\\page?", IMG_FILE_JPEG, "C:\\scan\\page.jpg"},
                      NameCase{"C:\\scan\\page", 9, "C:\\scan\\page."},
                      NameCase{"C:\\scan\\page", IMG_FILE_PDF, "C:\\scan\\page.pdf"},
                      NameCase{"C:\\scan\\page", IMG_FILE_XPS, "C:\\scan\\page.xps"},
                      NameCase{"C:\\scan\\.hidden", IMG_FILE_BMP, "C:\\scan\\.hidden"},
                      NameCase{"C:\\scan\\page.tar.", IMG_FILE_TIFF, "C:\\scan\\page.tar.tif"},
                      NameCase{"C:page", IMG_FILE_JPEG, "C:page.jpg"},
                      NameCase{"C:.bmp", IMG_FILE_JPEG, "C:.bmp"},
                      NameCase{"page", IMG_FILE_TIFF, "page.tif"},
                      NameCase{"a:b.c\\page", IMG_FILE_PNG, "a:b.c\\page.png"}));

TEST(ComposeOutputNameEdgeTest, AnExtensionThatFillsTheBufferIsKeptALongerOneIsRefused) {
    const WideString folder = WIDE("C:\\scan\\page");
    WideString name = WIDE("before");
    // The full stop counts: 1 + 254 is 255 characters, the longest that is below the capacity of
    // 256.
    const WideString fits = folder + WIDE(".") + WideString(254, WIDE('x'));
    ASSERT_EQ(zq::ComposeOutputName(fits.c_str(), IMG_FILE_BMP, name), FCNV_OK);
    EXPECT_EQ(name, fits);

    name = WIDE("before");
    // One character more makes 256, which no longer leaves room for the terminator.
    const WideString tooLong = folder + WIDE(".") + WideString(255, WIDE('x'));
    EXPECT_EQ(zq::ComposeOutputName(tooLong.c_str(), IMG_FILE_BMP, name), FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(name, WIDE("before"));
    // Null has to be caught before the split, which builds a string view from the pointer.
    EXPECT_EQ(zq::ComposeOutputName(nullptr, IMG_FILE_BMP, name), FCNV_E_BAD_ARGUMENT);
}

TEST(ComposeOutputNameEdgeTest, ALongFolderExtensionIsNoExtension) {
    WideString name;
    // The 400 characters after the full stop belong to a folder. The component "page" has an empty
    // extension, so the length limit does not come into play.
    const WideString path = WIDE("C:\\scan.") + WideString(400, WIDE('d')) + WIDE("\\page");
    ASSERT_EQ(zq::ComposeOutputName(path.c_str(), IMG_FILE_PNG, name), FCNV_OK);
    EXPECT_EQ(name, path + WIDE(".png"));
}

struct TrimCase {
    const char* input;
    const char* expected;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << zqsupport::Spelled(c.input); }

class TrimTrailingCharsTest : public ::testing::TestWithParam<TrimCase> {};

void ExpectTrimmed(const std::string& input, const std::string& expected) {
    WideString text = Wide(input);
    zq::TrimTrailingChars(text);
    EXPECT_EQ(text, Wide(expected)) << input;

    // The second overload trims in place and is given no length, so the buffer needs its
    // terminator. Both overloads must agree on every case.
    std::vector<WCHAR> buffer(input.begin(), input.end());
    buffer.push_back(0);
    zq::TrimTrailingChars(buffer.data());
    EXPECT_EQ(WideString(buffer.data()), Wide(expected)) << input;
}

TEST_P(TrimTrailingCharsTest, WindowsSeparators) { ExpectTrimmed(GetParam().input, GetParam().expected); }

TEST_P(TrimTrailingCharsTest, SlashSeparators) {
    ExpectTrimmed(Slashed(GetParam().input), Slashed(GetParam().expected));
}

// Trimming works from the end and stops at the first character outside its set. Separators, full
// stops and * ? < > " go, while a colon or a bar stays, as does the full stop inside "C:\a.\b". A
// text made only of such characters becomes empty, and "C:\" loses even its root backslash.
INSTANTIATE_TEST_SUITE_P(
    Trimming, TrimTrailingCharsTest,
    ::testing::Values(TrimCase{"C:\\out\\\\", "C:\\out"}, TrimCase{"C:\\out\\..", "C:\\out"},
                      TrimCase{"\\\\\\", ""}, TrimCase{"a.b\\c", "a.b\\c"},
                      TrimCase{"C:\\out", "C:\\out"}, TrimCase{"", ""},
                      TrimCase{"C:\\out\\*?<>\".", "C:\\out"}, TrimCase{"C:\\out:", "C:\\out:"},
                      TrimCase{"C:\\out|", "C:\\out|"}, TrimCase{"C:\\a.\\b\\", "C:\\a.\\b"},
                      TrimCase{"C:\\", "C:"}));

TEST(PathTailTest, NameAndExtensionOfTheLastComponent) {
    // The two views point into the literal, which lives as long as the program, so tail can be
    // reassigned freely.
    auto tail = zq::SplitPathTail(WIDE("D:\\in.d\\scan.page.tif"));
    EXPECT_EQ(tail.name, WIDE("scan.page"));
    EXPECT_EQ(tail.extension, WIDE(".tif"));
    tail = zq::SplitPathTail(WIDE("D:/in/scan"));
    EXPECT_EQ(tail.name, WIDE("scan"));
    EXPECT_TRUE(tail.extension.empty());
    tail = zq::SplitPathTail(WIDE("D:scan.bmp"));
    EXPECT_EQ(tail.name, WIDE("scan"));
    EXPECT_EQ(tail.extension, WIDE(".bmp"));
    // The full stop is at position 0 of the component, so nothing is left for the name.
    tail = zq::SplitPathTail(WIDE("D:\\in\\.tif"));
    EXPECT_TRUE(tail.name.empty());
    EXPECT_EQ(tail.extension, WIDE(".tif"));
}

TEST(TypeCodesTest, FormatsQualityFactorsAndExtensions) {
    const struct {
        ImgFileType type;
        std::int32_t format;
        const WCHAR* extension;
    } table[] = {{IMG_FILE_BMP, 6, WIDE("bmp")}, {IMG_FILE_PNG, 75, WIDE("png")}, {IMG_FILE_JPEG, 21, WIDE("jpg")},
                 {IMG_FILE_PDF, 0, WIDE("pdf")}, {IMG_FILE_XPS, 0, WIDE("xps")},  {0, 0, WIDE("")},
                 {7, 0, WIDE("")},               {-1, 0, WIDE("")}};
    // Types outside the table get format 0 and an empty extension, not an error. PDF and XPS have
    // an extension but also format 0.
    for (const auto& row : table) {
        EXPECT_EQ(zq::GetToolkitFormat(row.type, 1), row.format) << row.type;
        EXPECT_EQ(WideString(zq::GetTypeExtension(row.type)), row.extension) << row.type;
    }
    EXPECT_EQ(zq::GetToolkitFormat(IMG_FILE_TIFF, 0), 3);
    EXPECT_EQ(zq::GetToolkitFormat(IMG_FILE_TIFF, 1), 17);
    // -1 gives the same format as 1; of the values tried, only 0 selects format 3.
    EXPECT_EQ(zq::GetToolkitFormat(IMG_FILE_TIFF, -1), 17);
    EXPECT_EQ(WideString(zq::GetTypeExtension(IMG_FILE_TIFF)), WIDE("tif"));

    // Indexed by level. Levels 1 to 5 rise from 10 to 120; 0, 6 and -1 lie outside and fall back
    // to 50, the factor of level 3.
    const std::int32_t factors[] = {50, 10, 20, 50, 80, 120, 50};
    for (std::int32_t level = 0; level <= 6; ++level) {
        EXPECT_EQ(zq::GetQualityFactor(IMG_FILE_JPEG, level), factors[level]) << level;
    }
    EXPECT_EQ(zq::GetQualityFactor(IMG_FILE_JPEG, -1), 50);
    for (ImgFileType type : std::vector<ImgFileType>{IMG_FILE_BMP, IMG_FILE_PNG, IMG_FILE_TIFF, IMG_FILE_PDF, IMG_FILE_XPS, 9}) {
        EXPECT_EQ(zq::GetQualityFactor(type, 1), 0) << type;
    }
}

// A header with the fields the check reads; the block is sized by the caller.
std::vector<std::uint8_t> Header(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                 std::uint32_t clrUsed, std::size_t blockSize,
                                 std::uint32_t compression = 0, std::uint32_t sizeImage = 0) {
    std::vector<std::uint8_t> block(blockSize, 0);
    const std::uint32_t headerSize = 40;
    const std::uint16_t planes = 1;
    // A block shorter than the header stays all zero, because the writes below reach up to byte
    // 35.
    if (blockSize >= 40) {
        // The offsets follow BITMAPINFOHEADER: size at 0, width 4, height 8, planes 12, bit count
        // 14, compression 16, image size 20, colours used 32.
        std::memcpy(&block[0], &headerSize, 4);
        std::memcpy(&block[4], &width, 4);
        std::memcpy(&block[8], &height, 4);
        std::memcpy(&block[12], &planes, 2);
        std::memcpy(&block[14], &bits, 2);
        std::memcpy(&block[16], &compression, 4);
        std::memcpy(&block[20], &sizeImage, 4);
        std::memcpy(&block[32], &clrUsed, 4);
    }
    return block;
}

const std::uint8_t* Locate(const std::vector<std::uint8_t>& block) {
    return zq::LocateDibBits(block.data(), static_cast<std::uint32_t>(block.size()));
}

TEST(LocateDibBitsTest, HeaderAndColourTable) {
    // One byte short of the 40-byte header.
    EXPECT_EQ(Locate(std::vector<std::uint8_t>(39, 0)), nullptr);
    EXPECT_EQ(zq::LocateDibBits(nullptr, 4096), nullptr);

    // With no colour count given, 8 bits mean 256 entries of 4 bytes: 40 + 1024 = 1064. A size of
    // 0 by 0 needs no rows, so the result may point just past the block.
    auto block = Header(0, 0, 8, 0, 1064);
    EXPECT_EQ(Locate(block), block.data() + 1064);
    block = Header(0, 0, 8, 0, 1063);
    EXPECT_EQ(Locate(block), nullptr);
    block = Header(0, 0, 24, 0, 40);
    EXPECT_EQ(Locate(block), block.data() + 40);
    // A stated count of 3 replaces the 256: 40 + 3 * 4 = 52.
    block = Header(0, 0, 8, 3, 52);
    EXPECT_EQ(Locate(block), block.data() + 52);
    block = Header(0, 0, 0, 0, 44);  // bit count 0 counts one entry
    EXPECT_EQ(Locate(block), block.data() + 44);
    // In 32 bits, 0xFFFFFFFF * 4 wraps to -4, and the table would seem to end at byte 36, well
    // inside the block.
    block = Header(0, 0, 24, 0xFFFFFFFFu, 4096);  // no wrap-around
    EXPECT_EQ(Locate(block), nullptr);
}

TEST(LocateDibBitsTest, TheRowsTheHeaderDescribesMustFit) {
    // 5 pixels at 24 bits: 15 bytes padded to 16 per row, 3 rows.
    auto block = Header(5, 3, 24, 0, 40 + 48);
    EXPECT_EQ(Locate(block), block.data() + 40);
    // A negative height marks rows stored from the top down; its magnitude sets the number of
    // rows.
    block = Header(5, -3, 24, 0, 40 + 48);
    EXPECT_EQ(Locate(block), block.data() + 40);
    block = Header(5, 3, 24, 0, 40 + 47);
    EXPECT_EQ(Locate(block), nullptr);
    // 9 pixels at 1 bit: 4 bytes per row, 2 rows behind a two-entry table.
    block = Header(9, 2, 1, 0, 40 + 8 + 8);
    EXPECT_EQ(Locate(block), block.data() + 48);
    block = Header(9, 2, 1, 0, 40 + 8 + 7);
    EXPECT_EQ(Locate(block), nullptr);
    // Huge dimensions do not wrap around.
    block = Header(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 4096);
    EXPECT_EQ(Locate(block), nullptr);
    // The magnitude of INT32_MIN does not fit in 32 signed bits, so it has to be worked out in a
    // wider type.
    block = Header(16, INT32_MIN, 8, 0, 4096);
    EXPECT_EQ(Locate(block), nullptr);
    // Only the height may be negative; a negative width is refused although the block is large.
    block = Header(-5, 3, 24, 0, 4096);
    EXPECT_EQ(Locate(block), nullptr);
    // Compressed rows are as long as biSizeImage says.
    block = Header(100, 100, 8, 0, 40 + 1024 + 30, 1, 30);
    EXPECT_EQ(Locate(block), block.data() + 1064);
    block = Header(100, 100, 8, 0, 40 + 1024 + 29, 1, 30);
    EXPECT_EQ(Locate(block), nullptr);
}

TEST(ProgressTest, PercentagesBeforeEachItem) {
    const std::vector<std::int32_t> four = {0, 25, 50, 75};
    const std::vector<std::int32_t> three = {0, 33, 66};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(zq::ProgressBefore(i, 4), four[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(zq::ProgressBefore(i, 3), three[i]);
    // 2 * 100 / 5 is exactly 40, with no rounding involved.
    EXPECT_EQ(zq::ProgressBefore(2, 5), 40);
    // 7 of 3 would be 233 percent and is capped at 100. A total of 0 also gives 100, so it must be
    // handled before the division.
    EXPECT_EQ(zq::ProgressBefore(7, 3), 100);
    EXPECT_EQ(zq::ProgressBefore(0, 0), 100);
    // 2147483646 * 100 overflows 32 bits, so the product needs a wider type. The quotient lies
    // just under 100 and is cut to 99.
    EXPECT_EQ(zq::ProgressBefore(2147483646, 2147483647), 99);
}

}  // namespace
