// The GIF codec: the first image placed on the logical screen, the screen's background
// around it, later images ignored; written here with giflib's own encoder.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include "file/file_api.h"
#include "kernel/bitmap_record.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

// A 6x5 screen with background index 2 and two 3x2 images; the first at (2, 1).
bool WriteTwoFrameGif(const std::string& path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return false;
    // Index 2, the screen background, is blue, and neither image uses it, so any blue pixel in the
    // result can only come from the screen.
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    bool ok = EGifPutScreenDesc(gif, 6, 5, 2, 2, map) == GIF_OK;
    GifPixelType first[2][3] = {{1, 3, 1}, {0, 1, 0}};
    ok = ok && EGifPutImageDesc(gif, 2, 1, 3, 2, false, nullptr) == GIF_OK;
    for (auto& row : first) ok = ok && EGifPutLine(gif, row, 3) == GIF_OK;
    // The second image is all white and lies at (0, 0), so if it were drawn it would turn the top
    // left 3x2 corner white.
    GifPixelType second[2][3] = {{3, 3, 3}, {3, 3, 3}};
    ok = ok && EGifPutImageDesc(gif, 0, 0, 3, 2, false, nullptr) == GIF_OK;
    for (auto& row : second) ok = ok && EGifPutLine(gif, row, 3) == GIF_OK;
    // The close stands before "&& ok" so that it runs even when an earlier step failed; the other
    // way round the file would stay open.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

TEST(GifCodec, FirstImageOnTheScreenWithTheBackgroundAround) {
    TempDir dir;
    const std::string path = dir.path("two.gif");
    ASSERT_TRUE(WriteTwoFrameGif(path));
    FileInfoRecord info{};
    info.structSize = sizeof info;
    ASSERT_EQ(ltkit::FileInfo(Wide(path).c_str(), &info, sizeof info, 1, nullptr), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.pageCount, 1);
    BitmapRecord bitmap{};
    ASSERT_EQ(ltkit::LoadFile(Wide(path).c_str(), &bitmap, 168, 0, 4, 3, nullptr, nullptr, nullptr, nullptr),
              ltkit::LTKIT_SUCCESS);
    // The first image covers columns 2 to 4 of rows 1 and 2. Its rows {1, 3, 1} and {0, 1, 0}
    // become red, white, red and black, red, black, and the other 24 pixels are background blue.
    const std::vector<std::uint32_t> c = Colours(bitmap);
    const std::uint32_t k = 0x000000, r = 0xFF0000, b = 0x0000FF, w = 0xFFFFFF;
    const std::vector<std::uint32_t> want = {b, b, b, b, b, b,  //
                                             b, b, r, w, r, b,  //
                                             b, b, k, r, k, b,  //
                                             b, b, b, b, b, b,  //
                                             b, b, b, b, b, b};
    EXPECT_EQ(c, want);
    ltkit::FreeRecord(&bitmap);
    // Page 2 is refused although the file holds two images, which agrees with the page count of 1
    // reported above. The record was freed first because the same variable is passed to the load
    // again.
    LoadOptionRecord options;
    ltkit::GetDefaultLoadOptions(&options, sizeof options);
    options.pageNumber = 2;
    EXPECT_EQ(ltkit::LoadFile(Wide(path).c_str(), &bitmap, 168, 0, 4, 3, nullptr, nullptr, &options, nullptr),
              ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
}

}  // namespace
