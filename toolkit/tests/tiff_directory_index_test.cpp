// Pages of long multi-page TIFF files reached through the remembered directory offsets:
// every page is the right one in any order of access, in each byte order and in BigTIFF,
// and a file rewritten or replaced on disk is read as it now is.
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/codecs/tiff_directory_index.h"
#include "file/file_api.h"
#include "ltkit/status.h"
#include "scratch_folder.h"
#include "winapi.h"

namespace {

constexpr int kPages = 150;  // past the shortest remembered chain

// Page p of a file is p + shift pixels wide, or with `reversed` pages + 1 - p + shift, and
// its pixels are p: each page carries its own signature. 3 rows of gray.
void WriteTiff(const std::string& path, const char* mode, int pages, int shift, bool reversed = false) {
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tif, nullptr);
    for (int p = 1; p <= pages; ++p) {
        const auto width = static_cast<std::uint32_t>((reversed ? pages + 1 - p : p) + shift);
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

    zqsupport::ScratchFolder scratch_{"zq-tiff-index"};
    const std::string folder_ = scratch_.Path();
};

TEST_P(TiffDirectoryIndexTest, EveryPageIsTheRightOneInAnyOrder) {
    const std::string path = folder_ + "/long.tif";
    WriteTiff(path, GetParam().mode, kPages, 10);
    // Twice over: the first round fills the index, the second reads through it.
    for (int round = 0; round < 2; ++round) {
        for (int page : GetParam().order) {
            const PageSeen seen = SeePage(path, page);
            ASSERT_EQ(seen.status, ltkit::LTKIT_SUCCESS) << "page " << page;
            EXPECT_EQ(seen.width, page + 10) << "page " << page;
            EXPECT_EQ(seen.pixel, page) << "page " << page;
            EXPECT_EQ(seen.pageCount, kPages);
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
    for (int page : GetParam().order) ASSERT_EQ(SeePage(path, page).width, page + 10);
    const auto size = std::filesystem::file_size(path);
    const auto time = std::filesystem::last_write_time(path);

    // The same pages in the other order of widths: the same size, other offsets throughout,
    // written over the old bytes of the same file.
    const std::string other = folder_ + "/other.tif";
    WriteTiff(other, GetParam().mode, kPages, 10, true);
    ASSERT_EQ(std::filesystem::file_size(other), size);
    {
        std::ifstream in(other, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    std::filesystem::last_write_time(path, time);
    ASSERT_EQ(std::filesystem::file_size(path), size);
    ASSERT_EQ(std::filesystem::last_write_time(path), time);

    for (int page : GetParam().order) {
        const PageSeen seen = SeePage(path, page);
        ASSERT_EQ(seen.status, ltkit::LTKIT_SUCCESS) << "page " << page;
        EXPECT_EQ(seen.width, kPages + 1 - page + 10) << "page " << page;
        EXPECT_EQ(seen.pixel, page) << "page " << page;
    }
}

TEST_P(TiffDirectoryIndexTest, AFileReplacedOnDiskIsReadAsItNowIs) {
    const std::string path = folder_ + "/long.tif";
    WriteTiff(path, GetParam().mode, kPages, 10);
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
