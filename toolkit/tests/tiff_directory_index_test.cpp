// Pages of long multi-page TIFF files reached through the remembered directory offsets:
// every page is the right one in any order of access, in each byte order and in BigTIFF,
// the offsets are used, and a file rewritten or replaced on disk is read as it now is,
// also where the file system would keep its version (the checks against the bytes alone).
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "file/codecs/tiff_directory_index.h"
#include "file/file_api.h"
#include "ltkit/status.h"
#include "scratch_folder.h"
#include "settled_file.h"
#include "tiff_chain_bytes.h"
#include "winapi.h"

namespace {

constexpr int kPages = 150;  // past the shortest remembered chain

// Page p of a file is p + shift pixels wide, or with `reversed` pages + 1 - p + shift, and
// its pixels are p: each page carries its own signature. 3 rows of gray. The two pages of
// `swapped` exchange their widths.
void WriteTiff(const std::string& path, const char* mode, int pages, int shift, bool reversed = false,
               std::pair<int, int> swapped = {0, 0}) {
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tif, nullptr);
    for (int p = 1; p <= pages; ++p) {
        const int q = p == swapped.first ? swapped.second : p == swapped.second ? swapped.first : p;
        const auto width = static_cast<std::uint32_t>((reversed ? pages + 1 - q : q) + shift);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 3u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3u);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        std::vector<std::uint8_t> row(width, static_cast<std::uint8_t>(p));
        for (std::uint32_t y = 0; y < 3; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

WideString Wide(const std::string& text) { return WideString(text.begin(), text.end()); }

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes `bytes` over the file's own (same size), sets its last write time back and waits
// until the new version can be told.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
    ASSERT_EQ(std::filesystem::file_size(path), bytes.size());
    const auto time = std::filesystem::last_write_time(path);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    std::filesystem::last_write_time(path, time);
    ASSERT_EQ(std::filesystem::file_size(path), bytes.size());
    ASSERT_EQ(std::filesystem::last_write_time(path), time);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
}

// The order of pages after page 3 is moved behind page 18 by the links of pages 2, 3 and
// 18 alone: every directory stays where it was and the remembered ones (pages 1, 17, 33 ...)
// keep their bytes, but the one remembered as page 17 is now page 16, and only the file's
// version tells.
std::vector<std::size_t> PageThreeBehindEighteen() {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPages); ++i) order.push_back(i);
    order.erase(order.begin() + 2);
    order.insert(order.begin() + 17, 2);
    return order;
}

// Width, page count and the first pixel of page p, through the file module's calls; the
// status when one of them fails.
struct PageSeen {
    int status = 0;
    int width = 0;
    int pageCount = 0;
    int pixel = -1;
};

PageSeen SeePage(const std::string& path, int page) {
    LoadOptionRecord options{};
    options.structSize = sizeof options;
    options.pageNumber = page;
    FileInfoRecord info{};
    info.structSize = sizeof info;
    PageSeen seen;
    const WideString wide = Wide(path);
    seen.status = ltkit::FileInfo(wide.c_str(), &info, sizeof info, 0, &options);
    if (seen.status != ltkit::LTKIT_SUCCESS) return seen;
    seen.width = info.width;
    seen.pageCount = info.pageCount;
    BitmapRecord bitmap{};
    seen.status = ltkit::LoadFile(wide.c_str(), &bitmap, sizeof bitmap, 0, ORDER_BGR, 0, nullptr, nullptr,
                                  &options, nullptr);
    if (seen.status != ltkit::LTKIT_SUCCESS) return seen;
    const auto* dib = static_cast<const std::uint8_t*>(GlobalLock(bitmap.dib));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    // 8-bit gray: a 256-entry palette, then the rows bottom-up; every pixel of a page is equal.
    seen.pixel = dib[header->biSize + 256 * 4];
    GlobalUnlock(bitmap.dib);
    GlobalFree(bitmap.dib);
    return seen;
}

struct WalkCase {
    const char* name;
    const char* mode;  // libtiff's: little-endian, big-endian, BigTIFF
    std::vector<int> order;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

std::vector<int> Forward() {
    std::vector<int> pages;
    for (int p = 1; p <= kPages; ++p) pages.push_back(p);
    return pages;
}

std::vector<int> Backward() {
    std::vector<int> pages = Forward();
    return std::vector<int>(pages.rbegin(), pages.rend());
}

std::vector<int> Scattered() {
    std::vector<int> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(1 + (i * 37) % kPages);
    return pages;
}

class TiffDirectoryIndexTest : public ::testing::TestWithParam<WalkCase> {
protected:
    void SetUp() override {
        ltkit::ClearTiffDirectoryIndex();
        ASSERT_TRUE(scratch_.Made());
    }

    // Offsets of `before` remembered under one identity, then every page of `after` looked
    // up under it: each is the offset a walk of `after` gives.
    void ExpectFreshOffsets(const std::string& before, const std::string& after);

    zqsupport::ScratchFolder scratch_{"zq-tiff-index"};
    const std::string folder_ = scratch_.Path();
};

TEST_P(TiffDirectoryIndexTest, EveryPageIsTheRightOneInAnyOrder) {
    const std::string path = folder_ + "/long.tif";
    WriteTiff(path, GetParam().mode, kPages, 10);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    // Twice over: the first round fills the index, the second reads through it.
    for (int round = 0; round < 2; ++round) {
        const std::uint64_t answered = ltkit::TiffDirectoryIndexAnswers();
        for (int page : GetParam().order) {
            const PageSeen seen = SeePage(path, page);
            ASSERT_EQ(seen.status, ltkit::LTKIT_SUCCESS) << "page " << page;
            EXPECT_EQ(seen.width, page + 10) << "page " << page;
            EXPECT_EQ(seen.pixel, page) << "page " << page;
            EXPECT_EQ(seen.pageCount, kPages);
        }
        if (round == 1) {
            EXPECT_GE(ltkit::TiffDirectoryIndexAnswers() - answered, std::uint64_t{kPages})
                << "every page from the index";
        }
    }
    EXPECT_EQ(SeePage(path, kPages + 1).status, ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    EXPECT_EQ(SeePage(path, kPages).width, kPages + 10);
}

// The same file, the same size and the same modification time, other directories: the
// remembered offsets no longer agree with the bytes and the file is read afresh.
TEST_P(TiffDirectoryIndexTest, AFileRewrittenInPlaceUnderTheSameTimeIsReadAsItNowIs) {
    const std::string path = folder_ + "/long.tif";
    WriteTiff(path, GetParam().mode, kPages, 10);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    const std::uint64_t answered = ltkit::TiffDirectoryIndexAnswers();
    for (int page : GetParam().order) ASSERT_EQ(SeePage(path, page).width, page + 10);
    ASSERT_GT(ltkit::TiffDirectoryIndexAnswers(), answered) << "the index is in use";

    // The same pages in the other order of widths: the same size, other offsets throughout,
    // written over the old bytes of the same file.
    const std::string other = folder_ + "/other.tif";
    WriteTiff(other, GetParam().mode, kPages, 10, true);
    RewriteInPlace(path, ReadBytes(other));

    for (int page : GetParam().order) {
        const PageSeen seen = SeePage(path, page);
        ASSERT_EQ(seen.status, ltkit::LTKIT_SUCCESS) << "page " << page;
        EXPECT_EQ(seen.width, kPages + 1 - page + 10) << "page " << page;
        EXPECT_EQ(seen.pixel, page) << "page " << page;
    }
}

// Only the chain's links rewritten in place: the remembered offsets still land on
// directories with the same bytes, now of other pages.
TEST_P(TiffDirectoryIndexTest, APageMovedInPlaceUnderTheSameTimeIsReadAsItNowIs) {
    const std::string path = folder_ + "/long.tif";
    WriteTiff(path, GetParam().mode, kPages, 10);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    for (int page : GetParam().order) ASSERT_EQ(SeePage(path, page).width, page + 10);
    const std::vector<std::size_t> order = PageThreeBehindEighteen();
    RewriteInPlace(path, zqsupport::TiffChainBytes(ReadBytes(path)).Chained(order));
    for (int page : GetParam().order) {
        const int slot = static_cast<int>(order[static_cast<std::size_t>(page - 1)]) + 1;
        const PageSeen seen = SeePage(path, page);
        ASSERT_EQ(seen.status, ltkit::LTKIT_SUCCESS) << "page " << page;
        EXPECT_EQ(seen.width, slot + 10) << "page " << page;
        EXPECT_EQ(seen.pixel, slot) << "page " << page;
        EXPECT_EQ(seen.pageCount, kPages);
    }
}

// Where a file system keeps no version that a rewrite changes, the offsets remembered for
// the old bytes stand under the same identity: the checks against the bytes must then find
// that the directories moved, all of them (the pages in the other order) or only those
// between the first and the last (pages 17 and 40 exchange widths). A chain whose
// directories all stay with the same bytes only the version can tell.
TEST_P(TiffDirectoryIndexTest, UnderOneIdentityOffsetsThatDisagreeWithTheBytesAreNotUsed) {
    const std::string path = folder_ + "/long.tif";
    WriteTiff(path, GetParam().mode, kPages, 10);
    const std::string before = ReadBytes(path);
    for (const bool reversed : {true, false}) {
        SCOPED_TRACE(reversed ? "reversed" : "pages 17 and 40 exchanged");
        ltkit::ClearTiffDirectoryIndex();
        const std::string other = folder_ + "/other.tif";
        WriteTiff(other, GetParam().mode, kPages, 10, reversed,
                  reversed ? std::pair<int, int>{0, 0} : std::pair<int, int>{17, 40});
        ExpectFreshOffsets(before, ReadBytes(other));
    }
}

void TiffDirectoryIndexTest::ExpectFreshOffsets(const std::string& before, const std::string& after) {
    ASSERT_EQ(after.size(), before.size());
    const zqfilecache::FileIdentity identity{7, 42, before.size(), 1, 1};
    const auto span = [&identity](const std::string& bytes, bool identified) {
        return ltkit::ByteSpan{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                               identified ? &identity : nullptr};
    };
    ltkit::TiffChainLayout layout;
    std::uint64_t offset = 0;
    int count = 0;
    for (int page : GetParam().order)
        ASSERT_EQ(ltkit::FindTiffDirectory(span(before, true), page, &layout, &offset, &count),
                  ltkit::LTKIT_SUCCESS);
    const std::vector<std::uint64_t> fresh = zqsupport::TiffChainBytes(after).Directories();
    ASSERT_EQ(fresh.size(), static_cast<std::size_t>(kPages));
    for (int page : GetParam().order) {
        ASSERT_EQ(ltkit::FindTiffDirectory(span(after, true), page, &layout, &offset, &count),
                  ltkit::LTKIT_SUCCESS)
            << "page " << page;
        EXPECT_EQ(offset, fresh[static_cast<std::size_t>(page - 1)]) << "page " << page;
        EXPECT_EQ(count, kPages);
    }
}

TEST_P(TiffDirectoryIndexTest, AFileReplacedOnDiskIsReadAsItNowIs) {
    const std::string path = folder_ + "/long.tif";
    WriteTiff(path, GetParam().mode, kPages, 10);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    for (int page : GetParam().order) ASSERT_EQ(SeePage(path, page).width, page + 10);
    const std::string fewer = folder_ + "/fewer.tif";
    WriteTiff(fewer, GetParam().mode, kPages - 70, 20);
    std::filesystem::rename(fewer, path);
    for (int page : GetParam().order) {
        const PageSeen seen = SeePage(path, page);
        if (page > kPages - 70) {
            EXPECT_EQ(seen.status, ltkit::LTKIT_ERROR_PAGE_NOT_FOUND) << "page " << page;
        } else {
            ASSERT_EQ(seen.status, ltkit::LTKIT_SUCCESS) << "page " << page;
            EXPECT_EQ(seen.width, page + 20) << "page " << page;
            EXPECT_EQ(seen.pageCount, kPages - 70);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, TiffDirectoryIndexTest,
                         ::testing::Values(WalkCase{"LittleEndianForward", "wl", Forward()},
                                           WalkCase{"LittleEndianBackward", "wl", Backward()},
                                           WalkCase{"BigEndianScattered", "wb", Scattered()},
                                           WalkCase{"BigTiffForward", "w8", Forward()},
                                           WalkCase{"BigTiffScattered", "w8", Scattered()}),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

}  // namespace
