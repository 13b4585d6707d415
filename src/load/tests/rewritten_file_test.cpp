// Files of many pages rewritten in place with their size and last write time kept (a copy
// that keeps times, a scanner writing its file again): walked again in the same process,
// every description, page and split file is what a fresh process finds.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "load_fixture.h"
#include "page_walk_record.h"
#include "settled_file.h"
#include "tiff_chain_bytes.h"

namespace {

constexpr int kPages = 80;  // past the shortest indexed file

// Page p is 16 + p pixels wide, so that each page tells itself apart.
std::vector<zqsupport::Raster> TiffPages() {
    std::vector<zqsupport::Raster> pages;
    for (int p = 1; p <= kPages; ++p) pages.push_back(zqsupport::GrayPattern(16 + p, 8, p));
    return pages;
}

std::vector<zqsupport::PdfPage> PdfPages() {
    std::vector<zqsupport::PdfPage> pages;
    for (int p = 1; p <= kPages; ++p)
        pages.push_back(zqsupport::JpegPage(zqsupport::GrayPattern(16 + p, 8, p), 90));
    return pages;
}

// Page 3 moved behind page 18 by the links of pages 2, 3 and 18 alone: every directory
// stays where it was, and those the index keeps (pages 1, 17, 33 ...) keep their bytes.
std::string MovePageThree(const std::string& tiff) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPages); ++i) order.push_back(i);
    order.erase(order.begin() + 2);
    order.insert(order.begin() + 17, 2);
    return zqsupport::TiffChainBytes(tiff).Chained(order);
}

// Image 2 is no image any more, by one byte: every later page moves up one, and every image
// dictionary stays where it was, with the same bytes.
std::string UnmakeImageTwo(const std::string& pdf) {
    std::string out = pdf;
    const std::size_t second = out.find("/Subtype /Image", out.find("/Subtype /Image") + 1);
    out[second + std::strlen("/Subtype /Imag")] = 'x';
    return out;
}

struct RewriteCase {
    const char* name;
    bool pdf;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewrittenFileTest : public LoadTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewrittenFileTest, WalkedAgainInOneProcessItIsWhatAFreshProcessFinds) {
    const std::string helper = zqsupport::HelperProgram("zq_page_walk_record");
    ASSERT_TRUE(zqsupport::FileExists(helper)) << helper << " is not built";
    const std::string path = Scratch(GetParam().pdf ? "scan.pdf" : "scan.tif");
    if (GetParam().pdf) {
        WritePdf("scan.pdf", PdfPages());
    } else {
        WriteTiff("scan.tif", TiffPages());
    }
    const std::string original = zqsupport::ReadFileBytes(path);
    const std::string rewritten = GetParam().pdf ? UnmakeImageTwo(original) : MovePageThree(original);
    ASSERT_EQ(rewritten.size(), original.size());
    // Settled, so that the page indexes take the file.
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    const std::string split = Scratch("split");
    const std::string first = zqsupport::RecordPageWalk(*m_object, path, split);
    ASSERT_NE(first.find("page " + std::to_string(kPages) + " 0 "), std::string::npos) << first;
    EXPECT_EQ(zqsupport::RecordPageWalk(*m_object, path, split), first);

    const auto written = std::filesystem::last_write_time(path);
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(rewritten.data(), 1, rewritten.size(), file), rewritten.size());
    std::fclose(file);
    std::filesystem::last_write_time(path, written);
    ASSERT_EQ(std::filesystem::last_write_time(path), written);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));

    const std::string again = zqsupport::RecordPageWalk(*m_object, path, split);
    ASSERT_EQ(zqsupport::RunProgram(helper, {path, Scratch("split-fresh"), Scratch("fresh.txt")}), 0);
    const std::string fresh = zqsupport::ReadFileBytes(Scratch("fresh.txt"));
    EXPECT_NE(fresh, first) << "the rewrite changes what a walk finds";
    EXPECT_EQ(again, fresh);
}

INSTANTIATE_TEST_SUITE_P(Files, RewrittenFileTest,
                         ::testing::Values(RewriteCase{"TiffPageMoved", false},
                                           RewriteCase{"PdfImageUnmade", true}),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
