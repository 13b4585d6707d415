// SplitToBmpFiles through a real conversion object: names for one and several pages, the
// BMP files against the pages' pixels (the library's loader and ImageMagick), progress,
// and a failing page that takes the call's files with it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "frame/img_fcnv.h"
#include "output_test_support.h"

namespace {

using namespace output_test;

// A page of 8-bit gray pixels, top row first.
struct GrayPage {
    // levels holds width * height bytes without row padding, so it can be handed to libtiff as one
    // strip.
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> levels;
};

GrayPage MakePage(std::uint32_t width, std::uint32_t height, int seed) {
    GrayPage page{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The seed shifts the whole pattern, so pages differ in content as well as in size,
            // and a page written under the wrong name is noticed.
            page.levels.push_back(static_cast<std::uint8_t>((x * 7 + y * 3 + seed * 50) % 256));
        }
    }
    return page;
}

Pixels AsPixels(const GrayPage& page) {
    Pixels p;
    p.width = static_cast<std::int32_t>(page.width);
    p.height = static_cast<std::int32_t>(page.height);
    p.bits = 8;
    // The level is repeated in all three channels, 0x12 becoming 0x121212, to match what the
    // decoders return for gray.
    for (std::uint8_t v : page.levels) p.rgb.push_back(std::uint32_t{v} << 16 | std::uint32_t{v} << 8 | v);
    return p;
}

// A multi-page TIFF written with libtiff; page `damaged` (from 1, 0 for none) claims LZW
// coding but holds bytes that are no LZW data.
bool WriteTiff(const std::string& path, const std::vector<GrayPage>& pages, int damaged = 0) {
    // Both handlers are global to the process and stay off afterwards.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return false;
    bool ok = true;
    // The loop stops at the first failed write, and the file is still closed before the result is
    // returned.
    for (std::size_t i = 0; i < pages.size() && ok; ++i) {
        const GrayPage& page = pages[i];
        const bool isDamaged = static_cast<int>(i + 1) == damaged;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The whole page is a single strip, so one write to strip 0 supplies all its rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, isDamaged ? COMPRESSION_LZW : COMPRESSION_NONE);
        if (isDamaged) {
            std::vector<std::uint8_t> junk(64, 0xFF);
            // The raw call stores the bytes without running the encoder, so the directory stays
            // well formed and readable while decoding the pixels fails. That lets a test get past
            // the page count and fail on this page.
            ok = TIFFWriteRawStrip(tif, 0, junk.data(), static_cast<tmsize_t>(junk.size())) >= 0;
        } else {
            // A copy, because libtiff takes a non-const buffer and the page is const.
            std::vector<std::uint8_t> levels = page.levels;
            ok = TIFFWriteEncodedStrip(tif, 0, levels.data(), static_cast<tmsize_t>(levels.size())) >= 0;
        }
        // Ends the current page and starts a new directory; without it the next page's tags would
        // go into the same one.
        ok = ok && TIFFWriteDirectory(tif) != 0;
    }
    TIFFClose(tif);
    return ok;
}

// Input and output live in separate scratch folders, so a listing of out_ shows only what the
// call, or the test itself, put there. The window belongs to the test's thread and is passed to
// each call made through Split.
class SplitToBmpFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        object_ = CreateImgFcnvClass();
        ASSERT_NE(object_, nullptr) << "the toolkit and writer modules are not in the program's folder";
        ASSERT_NE(window_.handle(), nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there is no object to release.
        if (object_ != nullptr) object_->Release();
    }
    std::vector<GrayPage> Pages(int count) {
        std::vector<GrayPage> pages;
        // Sizes grow with the index: 17 x 9, 19 x 10, 21 x 11 and so on. The odd widths force
        // padding in the 8-bit BMP rows: 17 pixels occupy 20 bytes.
        for (int i = 0; i < count; ++i) pages.push_back(MakePage(17 + 2 * i, 9 + i, i));
        return pages;
    }
    FcnvResult Split(const std::string& input, const WideString& folder, std::int32_t* pageCount) {
        return object_->SplitToBmpFiles(Wide(input).c_str(), folder.c_str(), pageCount, window_.handle(),
                                        kProgressMessage);
    }
    void ExpectBmpOfPage(const std::string& path, const GrayPage& page) {
        // A fatal failure here leaves only this helper; the calling test carries on with its next
        // line.
        ASSERT_TRUE(Exists(path)) << path;
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // Pictures of different size give -1, so comparing with 0 catches a wrong size as well as
        // a wrong pixel.
        EXPECT_EQ(MaxChannelDifference(LoadWithLibrary(object_, Wide(path)), AsPixels(page)), 0) << path;
        const Pixels outside = DecodeWithImageMagick(path);
        // ImageMagick is an extra check: when it is not installed or cannot read the file, the
        // library's own loader has to do.
        if (outside.width != 0) {
            EXPECT_EQ(MaxChannelDifference(outside, AsPixels(page)), 0) << path;
        }
    }

    IImgFcnv* object_ = nullptr;
    ProgressWindow window_;
    TempDir in_;
    TempDir out_;
};

TEST_F(SplitToBmpFilesTest, OnePageGivesTheBaseNameAlone) {
    const auto pages = Pages(1);
    ASSERT_TRUE(WriteTiff(in_.path("scan.tif"), pages));
    // A value no call would produce, so the 1 below must have been written by the split.
    std::int32_t count = -7;
    ASSERT_EQ(Split(in_.path("scan.tif"), Wide(out_.path()), &count), FCNV_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ListFolder(out_.path()), std::vector<std::string>{"scan.BMP"});
    ExpectBmpOfPage(out_.path("scan.BMP"), pages[0]);
    // The first notice is 0, then one follows per finished page, so a single page goes straight to
    // 100.
    EXPECT_EQ(window_.Drain(kProgressMessage), (std::vector<std::int32_t>{0, 100}));
}

TEST_F(SplitToBmpFilesTest, TwoPagesGiveNumberedNames) {
    const auto pages = Pages(2);
    // The name holds two full stops: only the last part counts as the extension, and "scan.page"
    // stays as the base name.
    ASSERT_TRUE(WriteTiff(in_.path("scan.page.tif"), pages));
    std::int32_t count = 0;
    ASSERT_EQ(Split(in_.path("scan.page.tif"), Wide(out_.path()), &count), FCNV_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ListFolder(out_.path()), (std::vector<std::string>{"scan.page_001.BMP", "scan.page_002.BMP"}));
    ExpectBmpOfPage(out_.path("scan.page_001.BMP"), pages[0]);
    ExpectBmpOfPage(out_.path("scan.page_002.BMP"), pages[1]);
    // Progress is pages done * 100 / page count: 0, 50 and 100 for two pages.
    EXPECT_EQ(window_.Drain(kProgressMessage), (std::vector<std::int32_t>{0, 50, 100}));
}

TEST_F(SplitToBmpFilesTest, FourPagesIntoAFolderWithTrailingSeparators) {
    const auto pages = Pages(4);
    ASSERT_TRUE(WriteTiff(in_.path("multi"), pages));
    std::int32_t count = 0;
    // The input has no extension; the folder's trailing separators are trimmed.
    ASSERT_EQ(Split(in_.path() + "\\multi", Wide(out_.path() + "\\\\"), &count), FCNV_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(ListFolder(out_.path()),
              (std::vector<std::string>{"multi_001.BMP", "multi_002.BMP", "multi_003.BMP", "multi_004.BMP"}));
    // Page numbers start at 1 while the vector starts at 0, so multi_001 is compared with
    // pages[0].
    for (int i = 0; i < 4; ++i) ExpectBmpOfPage(out_.path("multi_00" + std::to_string(i + 1) + ".BMP"), pages[i]);
    EXPECT_EQ(window_.Drain(kProgressMessage), (std::vector<std::int32_t>{0, 25, 50, 75, 100}));
}

TEST_F(SplitToBmpFilesTest, AnExistingFileOfAnOutputNameIsOverwritten) {
    const auto pages = Pages(1);
    ASSERT_TRUE(WriteTiff(in_.path("scan.tif"), pages));
    WriteBytes(out_.path("scan.BMP"), {'o', 'l', 'd'});
    std::int32_t count = 0;
    ASSERT_EQ(Split(in_.path("scan.tif"), Wide(out_.path()), &count), FCNV_OK);
    // Comparing the pixels shows that the three old bytes were replaced by a complete BMP.
    ExpectBmpOfPage(out_.path("scan.BMP"), pages[0]);
}

TEST_F(SplitToBmpFilesTest, AFailingThirdPageOfFiveTakesTheCallsFilesWithIt) {
    ASSERT_TRUE(WriteTiff(in_.path("scan.tif"), Pages(5), 3));
    WriteBytes(out_.path("other.BMP"), {'k', 'e', 'e', 'p'});
    // This is the name page 3 would get. Its survival shows that the clean-up removes only files
    // the call has written, not every name it might have used.
    WriteBytes(out_.path("scan_003.BMP"), {'k', 'e', 'e', 'p'});
    std::int32_t count = 0;
    EXPECT_EQ(Split(in_.path("scan.tif"), Wide(out_.path()), &count), FCNV_E_LOAD);
    // The count is reported before the pages are loaded, so it holds the file's full number even
    // though the call fails.
    EXPECT_EQ(count, 5);
    EXPECT_LT(static_cast<zq::CImgFcnv*>(object_)->LastToolkitResult(), 1);
    // Pages 1 and 2 are gone; the page that failed to load was never named, nor is any
    // other file touched.
    EXPECT_EQ(ListFolder(out_.path()), (std::vector<std::string>{"other.BMP", "scan_003.BMP"}));
    // Two of five pages were finished: 0, 20, 40. No notice follows for the failed page, and none
    // claims 100.
    EXPECT_EQ(window_.Drain(kProgressMessage), (std::vector<std::int32_t>{0, 20, 40}));
}

TEST_F(SplitToBmpFilesTest, AFailingSaveDeletesEveryFileOfTheCallTheFailedOneIncluded) {
    ASSERT_TRUE(WriteTiff(in_.path("scan.tif"), Pages(2)));
    // The second page's name is taken by a folder, so its save cannot create the file.
    ASSERT_TRUE(std::filesystem::create_directory(out_.path("scan_002.BMP")));
    std::int32_t count = 0;
    EXPECT_EQ(Split(in_.path("scan.tif"), Wide(out_.path()), &count), FCNV_E_SAVE);
    EXPECT_EQ(count, 2);
    // Page 1 was saved in full before page 2 failed, yet it has to go: a failed split leaves no
    // partial result.
    EXPECT_FALSE(Exists(out_.path("scan_001.BMP")));
    // Only page 1 was finished, so the progress stops at 50.
    EXPECT_EQ(window_.Drain(kProgressMessage), (std::vector<std::int32_t>{0, 50}));
}

TEST_F(SplitToBmpFilesTest, RefusedAndUnreadableInputsWriteNothing) {
    std::int32_t count = -7;
    const WideString folder = Wide(out_.path());
    const WideString input = Wide(in_.path("scan.tif"));
    EXPECT_EQ(object_->SplitToBmpFiles(nullptr, folder.c_str(), &count, window_.handle(), kProgressMessage),
              FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(object_->SplitToBmpFiles(input.c_str(), nullptr, &count, window_.handle(), kProgressMessage),
              FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(object_->SplitToBmpFiles(input.c_str(), folder.c_str(), nullptr, window_.handle(), kProgressMessage),
              FCNV_E_BAD_ARGUMENT);
    // A refused argument leaves the caller's count untouched; the starting value of -7 makes any
    // write visible.
    EXPECT_EQ(count, -7);
    // Missing and not an image: the toolkit cannot describe them.
    EXPECT_EQ(Split(in_.path("scan.tif"), folder, &count), FCNV_E_FILE_INFO);
    // A hundred letters under a .tif name: the type has to be judged by content, so the extension
    // alone is not enough.
    WriteBytes(in_.path("text.tif"), std::vector<std::uint8_t>(100, 'x'));
    EXPECT_EQ(Split(in_.path("text.tif"), folder, &count), FCNV_E_FILE_INFO);
    // Still untouched after the two unreadable inputs, unlike the failures during loading or
    // saving, where the count has already been set.
    EXPECT_EQ(count, -7);
    EXPECT_TRUE(ListFolder(out_.path()).empty());
    EXPECT_TRUE(window_.Drain(kProgressMessage).empty());
}

TEST_F(SplitToBmpFilesTest, NoWindowNoNotices) {
    ASSERT_TRUE(WriteTiff(in_.path("scan.tif"), Pages(2)));
    std::int32_t count = 0;
    ASSERT_EQ(object_->SplitToBmpFiles(Wide(in_.path("scan.tif")).c_str(), Wide(out_.path()).c_str(), &count,
                                       nullptr, kProgressMessage),
              FCNV_OK);
    MSG msg;
    // A null window makes PeekMessageW look at every message of this thread, including ones posted
    // to no window, so a notice sent to a null handle would show up as well.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // Without a window the split still does its whole job: both pages are written.
    EXPECT_EQ(ListFolder(out_.path()).size(), 2u);
}

}  // namespace
