// Pages of long PDFs found through the page index: every page is the right one in any
// order of access, the index is used, and a file rewritten or replaced on disk is read as
// it now is, also where the file system would keep its version (the checks against the
// bytes alone).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pdf/pdf_page_index.h"
#include "pdf/pdf_reader.h"
#include "settled_file.h"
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

class PdfPageIndexFixture : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        zq::ClearPdfPageIndex();
        m_pdf = Scratch("long.pdf");
        m_wide = zqsupport::Wide(m_pdf);
    }

    // Page p of `wide` as the page walk finds it: with the page count known, its image
    // described and its data extracted.
    static PageSeen SeeIn(const WideString& wide, int page, int pageCount = kPages) {
        PageSeen seen;
        std::int32_t height = 0;
        std::int16_t bits = 0;
        std::int32_t count = pageCount;
        zq::PdfImageQuery query{wide.c_str(), &seen.width, &height, &bits, page, &count};
        zq::CPdfReader reader;
        zq::PathBuffer image;
        seen.result = reader.ExtractPdfPageImage(&query, image);
        if (seen.result == FCNV_OK && image.Data() != nullptr) {
            const WideString path(image.Data());
            seen.data = zqsupport::ReadFileBytes(std::string(path.begin(), path.end()));
        }
        return seen;
    }
    PageSeen See(int page, int pageCount = kPages) { return SeeIn(m_wide, page, pageCount); }

    // Writes a file and waits until its version can be told, so that the index takes it.
    static void WriteSettled(const std::string& path, const std::string& bytes) {
        zqsupport::WriteFileBytes(path, bytes);
        ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    }

    // Writes `bytes` over the file's own (same size) and sets its last write time back.
    static void RewriteInPlace(const std::string& path, const std::string& bytes) {
        ASSERT_EQ(std::filesystem::file_size(path), bytes.size());
        const auto before = std::filesystem::last_write_time(path);
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        std::filesystem::last_write_time(path, before);
        ASSERT_EQ(std::filesystem::last_write_time(path), before);
        ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    }

    std::string m_pdf;
    WideString m_wide;
};

class PdfPageIndexTest : public PdfPageIndexFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PdfPageIndexTest, EveryPageIsTheRightOneInAnyOrder) {
    WriteSettled(m_pdf, BuildPdf(kPages, false));
    // Twice over: the first round fills the index, the second reads through it.
    for (int round = 0; round < 2; ++round) {
        const std::uint64_t resumed = zq::PdfPageIndexResumes();
        for (int page : GetParam().pages) {
            const PageSeen seen = See(page);
            ASSERT_EQ(seen.result, FCNV_OK) << "page " << page;
            EXPECT_EQ(seen.width, 100 + page) << "page " << page;
            EXPECT_EQ(seen.data, PageData(page)) << "page " << page;
        }
        // Every page resumes at a kept point (the first eight at the first image's).
        if (round == 1) {
            EXPECT_EQ(zq::PdfPageIndexResumes() - resumed, std::uint64_t{kPages});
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
    WriteSettled(m_pdf, original);
    const std::uint64_t resumed = zq::PdfPageIndexResumes();
    for (int page : GetParam().pages) ASSERT_EQ(See(page).width, 100 + page);
    ASSERT_GT(zq::PdfPageIndexResumes(), resumed) << "the index is in use";
    RewriteInPlace(m_pdf, rewritten);

    for (int page : GetParam().pages) {
        const PageSeen seen = See(page);
        ASSERT_EQ(seen.result, FCNV_OK) << "page " << page;
        EXPECT_EQ(seen.width, 100 + kPages + 1 - page) << "page " << page;
        EXPECT_EQ(seen.data, PageData(kPages + 1 - page)) << "page " << page;
    }
}

TEST_P(PdfPageIndexTest, AFileReplacedOnDiskIsReadAsItNowIs) {
    WriteSettled(m_pdf, BuildPdf(kPages, false));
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

// Rewrites of the same size that keep the dictionaries where they were. Image 2 stops
// being an image by one byte before the point kept at image 9: every later page moves up
// one and the last has none. Optionally the dictionaries of the later kept points (images
// 9, 17 ...) say another width, in as many bytes.
bool KeptAfterTheFirst(int image) { return image > 1 && (image - 1) % zq::kPdfScanPointStride == 0; }

std::string UnmakeImageTwo(const std::string& pdf, bool changeKept) {
    std::vector<std::size_t> images;
    for (std::size_t at = pdf.find("/Subtype /Image"); at != std::string::npos;
         at = pdf.find("/Subtype /Image", at + 1))
        images.push_back(at);
    std::string out = pdf;
    out[images.at(1) + std::strlen("/Subtype /Imag")] = 'x';
    for (int image = 1; changeKept && image <= kPages; ++image) {
        if (!KeptAfterTheFirst(image)) continue;
        const std::string width = "/Width " + std::to_string(100 + image) + " ";
        out.replace(out.find(width, images.at(std::size_t(image - 1))), width.size(),
                    "/Width " + std::to_string(600 + image) + " ");
    }
    return out;
}

PageSeen AfterUnmaking(int page, bool keptChanged) {
    PageSeen seen;
    if (page == kPages) {
        seen.result = FCNV_E_NO_PDF_PAGE;
        return seen;
    }
    const int image = page == 1 ? 1 : page + 1;
    seen.result = FCNV_OK;
    seen.width = (keptChanged && KeptAfterTheFirst(image) ? 600 : 100) + image;
    seen.data = PageData(image);
    return seen;
}

struct RewriteCase {
    const char* name;
    std::function<std::string(const std::string&)> rewrite;
    std::function<PageSeen(int)> expected;  // page p of the rewritten file
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

const RewriteCase kReversed{
    "Reversed", [](const std::string&) { return BuildPdf(kPages, true); },
    [](int page) {
        return PageSeen{FCNV_OK, 100 + kPages + 1 - page, PageData(kPages + 1 - page)};
    }};
const RewriteCase kByteBeforeAKeptPoint{"AByteBeforeAKeptPoint",
                                        [](const std::string& pdf) { return UnmakeImageTwo(pdf, false); },
                                        [](int page) { return AfterUnmaking(page, false); }};
const RewriteCase kKeptDictionaryChanged{"AByteBeforeAndTheKeptDictionaries",
                                         [](const std::string& pdf) { return UnmakeImageTwo(pdf, true); },
                                         [](int page) { return AfterUnmaking(page, true); }};

class PdfRewriteTest : public PdfPageIndexFixture, public ::testing::WithParamInterface<RewriteCase> {
protected:
    void ExpectWalkOf(const WideString& wide) {
        for (int page : Scattered()) {
            const PageSeen seen = SeeIn(wide, page);
            const PageSeen expected = GetParam().expected(page);
            ASSERT_EQ(seen.result, expected.result) << "page " << page;
            EXPECT_EQ(seen.width, expected.width) << "page " << page;
            EXPECT_EQ(seen.data, expected.data) << "page " << page;
        }
    }
};

// Rewritten in place with its size and last write time kept: another version of the file,
// walked as a fresh process walks it.
TEST_P(PdfRewriteTest, ARewriteInPlaceUnderTheSameTimeIsWalkedAsItNowIs) {
    const std::string original = BuildPdf(kPages, false);
    const std::string rewritten = GetParam().rewrite(original);
    ASSERT_EQ(rewritten.size(), original.size());
    WriteSettled(m_pdf, original);
    const std::uint64_t resumed = zq::PdfPageIndexResumes();
    for (int page : Forward()) ASSERT_EQ(See(page).width, 100 + page);
    ASSERT_GT(zq::PdfPageIndexResumes(), resumed) << "the index is in use";
    RewriteInPlace(m_pdf, rewritten);
    ExpectWalkOf(m_wide);
}

INSTANTIATE_TEST_SUITE_P(Rewrites, PdfRewriteTest,
                         ::testing::Values(kReversed, kByteBeforeAKeptPoint, kKeptDictionaryChanged),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) {
                             return std::string(info.param.name);
                         });

zqfilecache::FileIdentity IdentityOfPath(const std::string& path) {
    const WideString wide = zqsupport::Wide(path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    zqfilecache::FileIdentity identity;
    EXPECT_TRUE(zqfilecache::IdentityOf(file, &identity)) << path;
    CloseHandle(file);
    return identity;
}

// Where a file system keeps no version that a rewrite changes, the points of the old file
// stand under the new one's identity: the checks against the bytes must then find that a
// kept dictionary moved or changed. (A change before a point that leaves the kept
// dictionaries as they were only the version can tell.)
class PdfSameVersionTest : public PdfRewriteTest {};

TEST_P(PdfSameVersionTest, KeptPointsThatDisagreeWithTheBytesAreNotUsed) {
    const std::string original = BuildPdf(kPages, false);
    WriteSettled(m_pdf, original);
    const std::string other = Scratch("other.pdf");
    WriteSettled(other, GetParam().rewrite(original));
    for (int page : Forward()) ASSERT_EQ(See(page).width, 100 + page);

    const zq::PdfScanKey from{IdentityOfPath(m_pdf), 0};
    const zq::PdfScanKey to{IdentityOfPath(other), 0};
    for (int image = 1; image <= kPages; image += zq::kPdfScanPointStride) {
        zq::PdfScanPoint point;
        std::int32_t number = 0;
        ASSERT_TRUE(zq::FindPdfScanPoint(from, image, &point, &number));
        ASSERT_EQ(number, image);
        zq::RememberPdfScanPoint(to, number, point);
    }
    ExpectWalkOf(zqsupport::Wide(other));
}

INSTANTIATE_TEST_SUITE_P(Rewrites, PdfSameVersionTest, ::testing::Values(kReversed, kKeptDictionaryChanged),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
