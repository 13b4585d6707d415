// The host's own pieces without the library: file lists as one folder and relative names,
// the parts of a path, DIB sizes, and the words for every result code.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "dib_layout.h"
#include "host_paths.h"
#include "path_cases.h"
#include "path_parts.h"
#include "result_text.h"
#include "winapi.h"

namespace fcnv {
namespace {

class FileGroupTest : public ::testing::TestWithParam<GroupCase> {};

// Keeps the low byte of each unit, which is faithful only for ASCII paths. It gives failures
// readable text and lets wide names be compared with plain strings.
std::string Narrow(const WideString& wide) {
    std::string narrow;
    for (const auto c : wide) narrow.push_back(static_cast<char>(c));
    return narrow;
}

// The folder and the names are checked twice, through the group's own accessors and through the
// list structure handed to the library, so the two views cannot drift apart.
TEST_P(FileGroupTest, DeepestCommonFolderAndNamesInsideIt) {
    const FileGroup group(GetParam().paths);
    EXPECT_EQ(Narrow(group.Folder()), GetParam().folder);
    std::vector<std::string> names;
    for (const WideString& name : group.Names()) names.push_back(Narrow(name));
    EXPECT_EQ(names, GetParam().names);
    ASSERT_EQ(group.Count(), static_cast<std::int32_t>(GetParam().names.size()));
    EXPECT_EQ(group.List()->folder, group.Folder().c_str());
    for (std::int32_t i = 0; i < group.Count(); ++i)
        EXPECT_EQ(Narrow(group.List()->names[i]), GetParam().names[static_cast<std::size_t>(i)]);
}

// The case's name becomes part of the test's name. Googletest wants these unique and made of
// letters, digits and underscores, so the case table has to keep to that.
INSTANTIATE_TEST_SUITE_P(Lists, FileGroupTest, ::testing::ValuesIn(FileGroupCases()),
                         [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

class RefusedFileGroupTest : public ::testing::TestWithParam<RefusedGroupCase> {};

TEST_P(RefusedFileGroupTest, NamesThePathThatDoesNotFit) {
    const RefusedGroupCase& test = GetParam();
    try {
        const FileGroup group(test.paths);
        // Reached only when the constructor did not throw, which is the failure this test looks
        // for.
        ADD_FAILURE() << "the list was accepted with the folder " << Narrow(group.Folder());
    } catch (const PathError& error) {
        // The error must carry the offending path as the caller spelled it, so that a message can
        // point at the right one of several files.
        EXPECT_EQ(error.path, test.paths[test.refused]);
        EXPECT_FALSE(error.reason.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, RefusedFileGroupTest, ::testing::ValuesIn(RefusedGroupCases()),
                         [](const ::testing::TestParamInfo<RefusedGroupCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FileGroupPaths, RelativePathsStartAtTheWorkingFolder) {
    const std::string here = std::filesystem::current_path().u8string();
    // One file lies in the working folder and one below it, so the deepest common folder is the
    // working folder itself and the second name keeps its "sub" part.
    const FileGroup group({"a.tif", "sub/b.tif"});
    EXPECT_EQ(Narrow(group.Folder()), here);
    EXPECT_EQ(Narrow(group.Names()[1]), std::string("sub") + PreferredSeparator() + "b.tif");
}

TEST(FileGroupPaths, RefusesNamesThatAreNotUtf8) {
    // The byte 0xFF occurs nowhere in valid UTF-8, so the path has no wide form.
    EXPECT_THROW(WidePath("s/\xFF.tif"), PathError);
    EXPECT_THROW(WidePath(""), PathError);
    const WideCase test = AbsoluteWideCase();
    EXPECT_EQ(WidePath(test.path), test.wide);
}

TEST(PathParts, FolderAndNameInThePlatformsSpelling) {
    for (const PartsCase& test : PathPartsCases()) {
        EXPECT_EQ(FolderOf(test.path), test.folder) << test.path;
        EXPECT_EQ(NameOf(test.path), test.name) << test.path;
    }
    EXPECT_TRUE(EndsWithSeparator(std::string("pages") + PreferredSeparator()));
    // The forward slash counts as a separator on every platform, also where the preferred one
    // differs.
    EXPECT_TRUE(EndsWithSeparator("pages/"));
    EXPECT_FALSE(EndsWithSeparator("pages"));
    EXPECT_FALSE(EndsWithSeparator(""));
}

// A packed DIB in memory: header, colour table, rows.
std::vector<std::uint8_t> Dib(int width, int height, int bits, std::uint32_t colours = 0,
                              std::uint32_t compression = BI_RGB) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = compression;
    header.biClrUsed = colours;
    // A colour count of 0 stands for the full table at up to 8 bits, 256 entries at 8 bits, and
    // for no table at greater depths.
    const std::size_t table = colours != 0 ? colours : (bits <= 8 ? (1u << bits) : 0);
    // With BI_BITFIELDS three 4-byte colour masks follow the 40-byte header.
    const std::size_t masks = compression == BI_BITFIELDS ? 12 : 0;
    // Rows are padded to four bytes: 13 pixels at 8 bits take 16. Seven such rows with a table of
    // 3 colours make 40 + 12 + 112 = 164 bytes.
    const std::size_t rows = static_cast<std::size_t>((width * bits + 31) / 32 * 4) * static_cast<std::size_t>(std::abs(height));
    std::vector<std::uint8_t> dib(sizeof header + masks + 4 * table + rows, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    return dib;
}

TEST(DibLayout, SizeOfADeliveredDibFromItsHeader) {
    // The shapes cover full and shortened colour tables, a top-down image with negative height,
    // and colour masks.
    for (const auto& dib : {Dib(13, 7, 1), Dib(13, 7, 4), Dib(13, 7, 8), Dib(13, 7, 8, 3), Dib(13, -7, 24), Dib(13, 7, 32),
                            Dib(13, 7, 32, 0, BI_BITFIELDS), Dib(1, 1, 16, 0, BI_BITFIELDS)}) {
        EXPECT_EQ(DibByteSize(dib.data(), dib.size()), dib.size());
        // With padding behind it the DIB keeps its own size; one byte short it is refused.
        std::vector<std::uint8_t> padded = dib;
        padded.resize(dib.size() + 100);
        EXPECT_EQ(DibByteSize(padded.data(), padded.size()), dib.size());
        // A size of 0 is the refusal, so a caller never gets a size that reaches past its data.
        EXPECT_EQ(DibByteSize(dib.data(), dib.size() - 1), 0u);
        // The estimate for the same shape is never smaller than a DIB the library delivers
        // (a 40-byte header without bit masks).
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib.data(), sizeof header);
        if (header.biCompression == BI_RGB) {
            EXPECT_GE(EstimateDibSize(header.biWidth, std::abs(header.biHeight), header.biBitCount), dib.size());
        }
    }
}

TEST(DibLayout, RefusesHeadersThatDescribeNoImage) {
    std::vector<std::uint8_t> dib = Dib(4, 4, 24);
    // One byte less than the header, so its fields may not be relied on.
    EXPECT_EQ(DibByteSize(dib.data(), 39), 0u);
    EXPECT_EQ(DibByteSize(nullptr, 100), 0u);
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    // The plus sign turns each lambda into a plain function pointer; without it the five would
    // have different types and could not share one list.
    for (auto spoil : {+[](BITMAPINFOHEADER& h) { h.biWidth = 0; }, +[](BITMAPINFOHEADER& h) { h.biHeight = 0; },
                       +[](BITMAPINFOHEADER& h) { h.biBitCount = 0; }, +[](BITMAPINFOHEADER& h) { h.biSize = 12; },
                       +[](BITMAPINFOHEADER& h) { h.biClrUsed = 1u << 30; }}) {
        // Starts from the good header each time, so exactly one field is wrong in each round.
        BITMAPINFOHEADER bad = header;
        spoil(bad);
        std::vector<std::uint8_t> copy = dib;
        std::memcpy(copy.data(), &bad, sizeof bad);
        EXPECT_EQ(DibByteSize(copy.data(), copy.size()), 0u);
    }
    EXPECT_EQ(EstimateDibSize(0, 10, 24), 0u);
    EXPECT_EQ(EstimateDibSize(10, -1, 24), 0u);
    // 256 colours of four bytes lie between the header and the rows; in the next check it is the
    // 12 bytes of masks.
    EXPECT_EQ(DibBitsOffset(Dib(2, 2, 8).data()), 40u + 1024u);
    EXPECT_EQ(DibBitsOffset(Dib(2, 2, 32, 0, BI_BITFIELDS).data()), 52u);
}

TEST(ResultText, EveryCodeOfTheInterfaceHasWordsOfItsOwn) {
    struct Code {
        FcnvResult value;
        const char* words;
    };
    // The table is generated from the interface's own list of codes, so a code added there is
    // tested here without further work.
    const Code codes[] = {
#define RESULT_CODE(value, name, words) {name, words},
        ZQPMFCNV_RESULT_CODES(RESULT_CODE)
#undef RESULT_CODE
    };
    std::vector<std::string> seen;
    for (const Code& code : codes) {
        EXPECT_STREQ(ResultMeaning(code.value), code.words) << code.value;
        EXPECT_NE(std::string(code.words), "unknown result code") << code.value;
        // Searched before the words are added, otherwise each text would find itself. Two codes
        // with the same words could not be told apart in a message.
        EXPECT_EQ(std::find(seen.begin(), seen.end(), code.words), seen.end()) << code.value << " repeats " << code.words;
        seen.push_back(code.words);
    }
    // Counts downwards because the codes are negative and the first of the XPS range is the
    // highest. Each code in the range needs a meaning, even one missing from the table.
    for (FcnvResult code = FCNV_E_XPS_FIRST; code >= FCNV_E_XPS_LAST; --code)
        EXPECT_STRNE(ResultMeaning(code), "unknown result code") << code;
    // Codes outside the list, negative or positive, must still give a text instead of a null
    // pointer.
    EXPECT_STREQ(ResultMeaning(-7), "unknown result code");
    EXPECT_STREQ(ResultMeaning(1), "unknown result code");
}

}  // namespace
}  // namespace fcnv
