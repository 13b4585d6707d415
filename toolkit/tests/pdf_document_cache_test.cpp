// The toolkit's PDF format keeps parsed documents between calls: pages described and loaded
// through a kept document are those a fresh parse gives (bytes of the DIB, statuses of bad
// pages, a document qpdf rebuilds while it is read), a file rewritten in place under the
// same size and time is read as it now is, threads share a document, and the cache stays
// within its bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "file/codecs/pdf_document_cache.h"
#include "file/file_api.h"
#include "hostile_pdf.h"
#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "settled_file.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

using zqsupport::BuildObjectPdf;
using zqsupport::Deflated;
using zqsupport::PdfStreamObject;

// One page's resources and content: an image XObject drawn over the page, an inline image
// or nothing.
struct PageSpec {
    std::string image;               // the image object (a stream), empty for none
    std::string content;             // empty: draw /Im0
    std::vector<std::string> extra;  // objects the image refers to, as "+1 0 R" after its own
};

std::string Gray(int width, int height, int seed) {
    std::string data;
    for (int i = 0; i < width * height; ++i) data += static_cast<char>((i * 7 + seed * 31) & 0xFF);
    return data;
}

std::string Rgb(int width, int height, int seed) {
    std::string data;
    for (int i = 0; i < width * height * 3; ++i) data += static_cast<char>((i * 13 + seed * 5) & 0xFF);
    return data;
}

// Objects: 1 catalog, 2 page tree, then per page: page, content, image and its extras, each
// page's objects numbered after the last page's.
std::string BuildPdf(const std::vector<PageSpec>& pages) {
    std::vector<std::string> objects(2);
    std::string kids;
    for (const PageSpec& page : pages) {
        const std::size_t pageObject = objects.size() + 1;
        const std::size_t imageObject = pageObject + 2;
        std::string resources = page.image.empty()
                                    ? "<< >>"
                                    : "<< /XObject << /Im0 " + std::to_string(imageObject) + " 0 R >> >>";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources " + resources +
                          " /Contents " + std::to_string(pageObject + 1) + " 0 R >>");
        objects.push_back(
            PdfStreamObject("", page.content.empty() ? "q 72 0 0 72 0 0 cm /Im0 Do Q" : page.content));
        if (!page.image.empty()) {
            std::string image = page.image;
            // "@1" in an image refers to its first extra object.
            for (std::size_t at; (at = image.find("@1")) != std::string::npos;)
                image.replace(at, 2, std::to_string(imageObject + 1) + " 0 R");
            objects.push_back(image);
            for (const std::string& extra : page.extra) objects.push_back(extra);
        }
        kids += std::to_string(pageObject) + " 0 R ";
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return BuildObjectPdf(objects);
}

// Pages of every kind the format reads, a damaged one and one that draws nothing.
std::vector<PageSpec> MixedPages(int seed) {
    std::vector<PageSpec> pages;
    pages.push_back(
        {PdfStreamObject("/Type /XObject /Subtype /Image /Width 24 /Height 16 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Decode [1 0]",
                         Gray(24, 16, seed)),
         "",
         {}});
    pages.push_back(
        {PdfStreamObject("/Type /XObject /Subtype /Image /Width 20 /Height 12 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /FlateDecode",
                         Deflated(Rgb(20, 12, seed))),
         "",
         {}});
    pages.push_back(
        {"", "q 72 0 0 72 0 0 cm BI /W 16 /H 4 /BPC 1 /CS /G ID\n" + Gray(2, 4, seed) + "\nEI Q", {}});
    pages.push_back(
        {PdfStreamObject("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /SMask @1",
                         Rgb(8, 8, seed)),
         "",
         {PdfStreamObject("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8",
                          Gray(4, 4, seed + 1))}});
    pages.push_back({PdfStreamObject("/Type /XObject /Subtype /Image /Width 6 /Height 5 /BitsPerComponent 4 "
                                     "/ColorSpace [/Indexed /DeviceRGB 15 <" +
                                         std::string(96, 'A' + seed % 6) + ">]",
                                     Gray(3, 5, seed)),
                     "",
                     {}});
    // An all-white 8 x 2 Group 3 image behind a general filter.
    pages.push_back(
        {PdfStreamObject("/Type /XObject /Subtype /Image /Width 8 /Height 2 /BitsPerComponent 1 "
                         "/Filter [/FlateDecode /CCITTFaxDecode] /DecodeParms [null << /K 0 /Columns 8 "
                         "/Rows 2 >>]",
                         Deflated(std::string("\x9C\xC0", 2))),
         "",
         {}});
    pages.push_back(
        {PdfStreamObject("/Type /XObject /Subtype /Image /Width 9 /Height 9 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /FlateDecode",
                         "not deflated at all"),
         "",
         {}});
    pages.push_back({"", "0 0 m 72 72 l S", {}});
    return pages;
}

// What a page gives: the statuses and records of the information and the load, and the DIB.
struct PageSeen {
    int infoStatus = 0;
    int loadStatus = 0;
    std::uint32_t width = 0, height = 0, bits = 0, pageCount = 0, xResolution = 0;
    std::vector<std::uint8_t> dib;

    bool operator==(const PageSeen& o) const {
        return infoStatus == o.infoStatus && loadStatus == o.loadStatus && width == o.width &&
               height == o.height && bits == o.bits && pageCount == o.pageCount &&
               xResolution == o.xResolution && dib == o.dib;
    }
};

std::ostream& operator<<(std::ostream& out, const PageSeen& s) {
    return out << "info " << s.infoStatus << " load " << s.loadStatus << " " << s.width << "x" << s.height
               << "x" << s.bits << " of " << s.pageCount << ", " << s.dib.size() << " DIB bytes";
}

PageSeen SeePage(const std::string& path, int page) {
    PageSeen seen;
    LoadOptionRecord options{};
    EXPECT_EQ(ltkit::GetDefaultLoadOptions(&options, sizeof options), ltkit::LTKIT_SUCCESS);
    options.pageNumber = page;
    FileInfoRecord info{};
    info.structSize = sizeof info;
    seen.infoStatus = ltkit::FileInfo(Wide(path).c_str(), &info, sizeof info, 0, &options);
    FileInfoRecord loadInfo{};
    loadInfo.structSize = sizeof loadInfo;
    BitmapRecord bitmap{};
    seen.loadStatus = ltkit::LoadFile(Wide(path).c_str(), &bitmap, sizeof bitmap, 0, ORDER_BGRORGRAY, 3,
                                      nullptr, nullptr, &options, &loadInfo);
    if (seen.infoStatus == ltkit::LTKIT_SUCCESS) {
        seen.width = std::uint32_t(info.width);
        seen.height = std::uint32_t(info.height);
        seen.bits = info.bitsPerPixel;
        seen.pageCount = std::uint32_t(info.pageCount);
        seen.xResolution = std::uint32_t(info.xResolution);
    }
    if (seen.loadStatus == ltkit::LTKIT_SUCCESS) {
        EXPECT_EQ(loadInfo.width, info.width);
        HGLOBAL block = ltkit::ChangeToDib(&bitmap, 0);
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
        if (bytes != nullptr) seen.dib.assign(bytes, bytes + GlobalSize(block));
        GlobalUnlock(block);
        GlobalFree(block);
    }
    ltkit::FreeRecord(&bitmap);
    return seen;
}

// Every page (and the one past the last) as a fresh parse gives it: nothing kept.
std::vector<PageSeen> SeeFresh(const std::string& path, int pages) {
    ltkit::SetPdfKeptDocumentBounds(0, 0);
    std::vector<PageSeen> seen;
    for (int page = 1; page <= pages + 1; ++page) seen.push_back(SeePage(path, page));
    ltkit::SetPdfKeptDocumentBounds(ltkit::kPdfKeptDocuments, ltkit::kPdfKeptBytes);
    return seen;
}

void WriteSettled(const std::string& path, const std::string& bytes) {
    WriteBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
}

// The bytes written over the file's own, its last write time kept.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
    ASSERT_EQ(std::filesystem::file_size(path), bytes.size());
    const auto time = std::filesystem::last_write_time(path);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    std::filesystem::last_write_time(path, time);
    ASSERT_EQ(std::filesystem::last_write_time(path), time);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
}

// The cross-reference entry of object `object` pointed at object 1: qpdf finds another
// object there and rebuilds the table when it first reads this one.
std::string MisplacedObject(std::string pdf, int object) {
    const std::size_t table = pdf.rfind("\nxref\n") + 1;
    const std::size_t entries = pdf.find('\n', pdf.find('\n', table) + 1) + 1;  // after "0 N" and entry 0
    const std::string first = pdf.substr(entries, 10);
    pdf.replace(entries + 20 * std::size_t(object - 1), 10, first);
    return pdf;
}

// Page 1 draws image 5; page 2 draws image 8, misplaced in the table, with image 5 as its
// soft mask; a second image 5 of other pixels, which no table names, follows the last
// object. A parse that rebuilds the table before it reads image 5 takes the second one.
std::string MaskRebuiltAway() {
    const std::string mask = PdfStreamObject(
        "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
        Gray(4, 4, 1));
    const std::string pdf =
        BuildPdf({{mask, "", {}},
                  {PdfStreamObject("/Type /XObject /Subtype /Image /Width 4 /Height 4 "
                                   "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 5 0 R",
                                   Rgb(4, 4, 1)),
                   "",
                   {}}});
    const std::size_t table = pdf.rfind("\nxref\n") + 1;
    const std::string later =
        "5 0 obj\n" +
        PdfStreamObject(
            "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string(16, '\x20')) +
        "\nendobj\n";
    std::string moved = pdf.substr(0, table) + later + pdf.substr(table, pdf.rfind("startxref") - table) +
                        "startxref\n" + std::to_string(table + later.size()) + "\n%%EOF\n";
    return MisplacedObject(moved, 8);
}

class PdfDocumentCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ltkit::ClearPdfKeptDocuments(); }
    TempDir dir_;
};

TEST_F(PdfDocumentCacheTest, PagesThroughAKeptDocumentAreThoseOfAFreshParse) {
    struct Case {
        const char* name;
        std::string pdf;
    };
    const std::string mixed = BuildPdf(MixedPages(1));
    const std::vector<Case> cases = {
        {"mixed pages", mixed},
        // Rebuilt when page 2's image is first read, after page 1 was read through the old table.
        {"rebuilt while read", MisplacedObject(mixed, 2 + 3 + 3)},
        {"rebuilt when opened", mixed.substr(0, mixed.rfind("startxref")) + "startxref\n5\n%%EOF\n"},
        {"rebuilt after an object was read", MaskRebuiltAway()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.path(std::string(c.name) + ".pdf");
        WriteSettled(path, c.pdf);
        const int pages =
            std::string(c.name) == "rebuilt after an object was read" ? 2 : int(MixedPages(1).size());
        const std::vector<PageSeen> fresh = SeeFresh(path, pages);
        ASSERT_EQ(fresh[0].loadStatus, ltkit::LTKIT_SUCCESS);
        ASSERT_EQ(fresh[0].pageCount, std::uint32_t(pages));

        const std::uint64_t parses = ltkit::PdfDocumentParses();
        for (int round = 0; round < 2; ++round) {
            for (int page = 1; page <= pages + 1; ++page)
                EXPECT_EQ(SeePage(path, page), fresh[std::size_t(page - 1)])
                    << "page " << page << " round " << round;
        }
        if (std::string(c.name).rfind("rebuilt", 0) != 0 || std::string(c.name) == "rebuilt when opened") {
            EXPECT_EQ(ltkit::PdfDocumentParses() - parses, 1u) << "one parse for every page, twice over";
        }
    }
}

TEST_F(PdfDocumentCacheTest, AFileRewrittenInPlaceUnderTheSameSizeAndTimeIsReadAsItNowIs) {
    const std::string path = dir_.path("scan.pdf");
    const std::string before = BuildPdf(MixedPages(1));
    const std::string after = BuildPdf(MixedPages(2));
    ASSERT_EQ(before.size(), after.size());
    ASSERT_NE(before, after);
    const int pages = static_cast<int>(MixedPages(1).size());
    const std::string other = dir_.path("other.pdf");
    WriteSettled(other, after);
    const std::vector<PageSeen> expected = SeeFresh(other, pages);

    WriteSettled(path, before);
    for (int page = 1; page <= pages; ++page)
        ASSERT_EQ(SeePage(path, page).loadStatus, expected[std::size_t(page - 1)].loadStatus);
    ASSERT_GE(ltkit::PdfKeptDocumentUsage().documents, 1u) << "the document is kept";
    ASSERT_NE(SeePage(path, 1).dib, expected[0].dib);

    RewriteInPlace(path, after);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(SeePage(path, page), expected[std::size_t(page - 1)]) << "page " << page;
}

TEST_F(PdfDocumentCacheTest, KeptDocumentsStayWithinTheirCountAndBytes) {
    constexpr int kFiles = int(ltkit::kPdfKeptDocuments) + 4;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(dir_.path("f" + std::to_string(i) + ".pdf"));
        WriteBytes(paths.back(), [&] {
            const std::string pdf = BuildPdf(MixedPages(i));
            return std::vector<std::uint8_t>(pdf.begin(), pdf.end());
        }());
    }
    for (const std::string& path : paths) ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    const PageSeen first = SeePage(paths[0], 2);
    ASSERT_EQ(first.loadStatus, ltkit::LTKIT_SUCCESS);

    for (const std::string& path : paths) ASSERT_EQ(SeePage(path, 2).loadStatus, ltkit::LTKIT_SUCCESS);
    ltkit::PdfKeptDocuments usage = ltkit::PdfKeptDocumentUsage();
    EXPECT_EQ(usage.documents, ltkit::kPdfKeptDocuments);
    EXPECT_LE(usage.bytes, ltkit::kPdfKeptBytes);
    const std::size_t perDocument = usage.bytes / usage.documents;
    EXPECT_GE(perDocument, std::filesystem::file_size(paths[0])) << "a document costs at least its file";

    // Tighter bounds: three documents, bytes for two and a half.
    const std::size_t bytes = perDocument * 5 / 2;
    ltkit::SetPdfKeptDocumentBounds(3, bytes);
    for (const std::string& path : paths) {
        ASSERT_EQ(SeePage(path, 2).loadStatus, ltkit::LTKIT_SUCCESS);
        usage = ltkit::PdfKeptDocumentUsage();
        EXPECT_LE(usage.documents, 2u);
        EXPECT_LE(usage.bytes, bytes);
    }
    EXPECT_EQ(SeePage(paths[0], 2), first) << "read afresh once it was let go";

    // A file larger than the bytes is not kept, and parsed at every call.
    ltkit::SetPdfKeptDocumentBounds(3, std::filesystem::file_size(paths[0]) - 1);
    EXPECT_EQ(ltkit::PdfKeptDocumentUsage().documents, 0u);
    const std::uint64_t parses = ltkit::PdfDocumentParses();
    EXPECT_EQ(SeePage(paths[0], 2), first);
    EXPECT_EQ(ltkit::PdfKeptDocumentUsage().documents, 0u);
    EXPECT_EQ(ltkit::PdfDocumentParses() - parses, 3u)
        << "the information, the load's description and its decode";
}

// Threads loading pages of one document all at once, each page as one thread alone gives it.
TEST(PdfThreads, PagesOfOneKeptDocumentLoadedAtOnce) {
    ltkit::ClearPdfKeptDocuments();
    TempDir dir;
    std::vector<PageSpec> pages;
    for (int i = 0; i < 4; ++i) {
        const std::vector<PageSpec> more = MixedPages(i);
        pages.insert(pages.end(), more.begin(), more.end());
    }
    const std::string path = dir.path("long.pdf");
    WriteSettled(path, BuildPdf(pages));
    const int count = static_cast<int>(pages.size());
    const std::vector<PageSeen> fresh = SeeFresh(path, count);

    constexpr int kThreads = 8;
    std::vector<std::vector<PageSeen>> seen(kThreads);
    const std::uint64_t parses = ltkit::PdfDocumentParses();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < count; ++i)
                seen[std::size_t(t)].push_back(SeePage(path, (i * (t + 1) + t) % count + 1));
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < count; ++i) {
            const int page = (i * (t + 1) + t) % count + 1;
            EXPECT_EQ(seen[std::size_t(t)][std::size_t(i)], fresh[std::size_t(page - 1)])
                << "thread " << t << " page " << page;
        }
    EXPECT_LE(ltkit::PdfDocumentParses() - parses, std::uint64_t{kThreads})
        << "parsed once, or once by each thread that met it first";
    EXPECT_EQ(ltkit::PdfKeptDocumentUsage().documents, 1u);
}

}  // namespace
