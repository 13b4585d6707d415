// Pages of long PDFs found through the page index: every page is the right one in any
// order of access, and a file rewritten or replaced on disk is read as it now is.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/pdf_page_index.h"
#include "pdf/pdf_reader.h"
#include "temp_env.h"

namespace {

constexpr int kPages = 150;  // past the shortest indexed file

// Page p of a file is 100 + p pixels wide (or, reversed, 100 + kPages + 1 - p) and its
// image data is 1 to 400 bytes of the letter 'a' + p % 26: each page's dictionary and data
// carry its own signature, and the reversed file has the same size with offsets that differ
// by whole dictionaries.
std::string PageData(int p) {
    return std::string(static_cast<std::size_t>(1 + (p * 53) % 400), static_cast<char>('a' + p % 26));
}

std::string BuildPdf(int pages, bool reversed) {
    std::vector<zqsupport::PdfPage> list;
    for (int p = 1; p <= pages; ++p) {
        zqsupport::PdfPage page;
        page.width = 100 + (reversed ? pages + 1 - p : p);
        page.height = 10;
        page.data = PageData(reversed ? pages + 1 - p : p);
        list.push_back(page);
    }
    return zqsupport::BuildScannerPdf(list);
}

struct PageSeen {
    FcnvResult result = 0;
    std::int32_t width = 0;
    std::string data;
};

struct OrderCase {
    const char* name;
    std::vector<int> pages;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class PdfPageIndexTest : public ScratchTest, public ::testing::WithParamInterface<OrderCase> {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        zq::ClearPdfPageIndex();
        m_pdf = Scratch("long.pdf");
        m_wide = zqsupport::Wide(m_pdf);
    }

    // Page p as the page walk finds it: with the page count known, its image described
    // and its data extracted.
    PageSeen See(int page, int pageCount = kPages) {
        PageSeen seen;
        std::int32_t height = 0;
        std::int16_t bits = 0;
        std::int32_t count = pageCount;
        zq::PdfImageQuery query{m_wide.c_str(), &seen.width, &height, &bits, page, &count};
        zq::CPdfReader reader;
        zq::PathBuffer image;
        seen.result = reader.ExtractPdfPageImage(&query, image);
        if (seen.result == FCNV_OK && image.Data() != nullptr) {
            const WideString path(image.Data());
            seen.data = zqsupport::ReadFileBytes(std::string(path.begin(), path.end()));
        }
        return seen;
    }

    std::string m_pdf;
    WideString m_wide;
};

TEST_P(PdfPageIndexTest, EveryPageIsTheRightOneInAnyOrder) {
    zqsupport::WriteFileBytes(m_pdf, BuildPdf(kPages, false));
    // Twice over: the first round fills the index, the second reads through it.
    for (int round = 0; round < 2; ++round) {
        for (int page : GetParam().pages) {
            const PageSeen seen = See(page);
            ASSERT_EQ(seen.result, FCNV_OK) << "page " << page;
            EXPECT_EQ(seen.width, 100 + page) << "page " << page;
            EXPECT_EQ(seen.data, PageData(page)) << "page " << page;
        }
    }
    EXPECT_EQ(See(kPages + 1, kPages + 1).result, FCNV_E_NO_PDF_PAGE);
}

// The same file (rewritten in place), size and modification time, other offsets: the kept points no longer
// agree with the bytes, and the file is read as it now is.
TEST_P(PdfPageIndexTest, AFileRewrittenInPlaceUnderTheSameTimeIsReadAsItNowIs) {
    const std::string original = BuildPdf(kPages, false);
    const std::string rewritten = BuildPdf(kPages, true);
    ASSERT_EQ(rewritten.size(), original.size());
    ASSERT_NE(rewritten, original);
    zqsupport::WriteFileBytes(m_pdf, original);
    for (int page : GetParam().pages) ASSERT_EQ(See(page).width, 100 + page);
    const auto before = std::filesystem::last_write_time(m_pdf);

    FILE* file = std::fopen(m_pdf.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(rewritten.data(), 1, rewritten.size(), file), rewritten.size());
    std::fclose(file);
    std::filesystem::last_write_time(m_pdf, before);
    ASSERT_EQ(std::filesystem::last_write_time(m_pdf), before);

    for (int page : GetParam().pages) {
        const PageSeen seen = See(page);
        ASSERT_EQ(seen.result, FCNV_OK) << "page " << page;
        EXPECT_EQ(seen.width, 100 + kPages + 1 - page) << "page " << page;
        EXPECT_EQ(seen.data, PageData(kPages + 1 - page)) << "page " << page;
    }
}

TEST_P(PdfPageIndexTest, AFileReplacedOnDiskIsReadAsItNowIs) {
    zqsupport::WriteFileBytes(m_pdf, BuildPdf(kPages, false));
    for (int page : GetParam().pages) ASSERT_EQ(See(page).width, 100 + page);
    const std::string fewer = Scratch("fewer.pdf");
    zqsupport::WriteFileBytes(fewer, BuildPdf(kPages - 70, true));
    std::filesystem::rename(fewer, m_pdf);
    for (int page : GetParam().pages) {
        const PageSeen seen = See(page);
        if (page > kPages - 70) {
            EXPECT_EQ(seen.result, FCNV_E_NO_PDF_PAGE) << "page " << page;
        } else {
            ASSERT_EQ(seen.result, FCNV_OK) << "page " << page;
            EXPECT_EQ(seen.width, 100 + kPages - 70 + 1 - page) << "page " << page;
        }
    }
}

std::vector<int> Forward() {
    std::vector<int> pages;
    for (int p = 1; p <= kPages; ++p) pages.push_back(p);
    return pages;
}

std::vector<int> Backward() {
    const std::vector<int> pages = Forward();
    return std::vector<int>(pages.rbegin(), pages.rend());
}

std::vector<int> Scattered() {
    std::vector<int> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(1 + (i * 37) % kPages);
    return pages;
}

INSTANTIATE_TEST_SUITE_P(Orders, PdfPageIndexTest,
                         ::testing::Values(OrderCase{"Forward", Forward()}, OrderCase{"Backward", Backward()},
                                           OrderCase{"Scattered", Scattered()}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
