// Bitmap records of the kernel: DIB intake, hand-over of the block without copying, row
// access, and freeing that is safe on empty and already freed records.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

// Exercises the record functions on images built in memory, from filling a BitmapRecord to giving
// its block away or freeing it. FillRecord loads a test image; the tests then read fields, rows or
// colours back and compare them with the source. Ownership of the block runs through them: it
// stays with the record until ChangeToDib returns it, after which the record is empty and the
// caller frees the block with GlobalFree. Row reads happen between AccessBitmap and ReleaseBitmap.
class KernelDibIntake : public ::testing::TestWithParam<int> {};

TEST_P(KernelDibIntake, PackedDibBecomesARecordAndComesBackUnchanged) {
    // A width of 19 leaves padding at the row ends at every depth but 32: at 24 bits, 57 bytes are
    // rounded up to 60; at 1 bit, 19 bits take 4 bytes.
    const TestImage im = MakeImage(19, 11, GetParam());
    const std::vector<std::uint8_t> dib = PackedDib(im);
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, im), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(bitmap.structSize, sizeof(BitmapRecord));
    EXPECT_EQ(bitmap.width, 19);
    EXPECT_EQ(bitmap.height, 11);
    EXPECT_EQ(bitmap.bitsPerPixel, GetParam());
    EXPECT_EQ(Colours(bitmap), Colours(im));

    HGLOBAL block = ltkit::ChangeToDib(&bitmap, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(ltkit::HoldsImage(&bitmap));
    // Size and bytes are compared over the whole block, so header, palette and row padding have to
    // come back as they went in, not just the visible pixels.
    ASSERT_EQ(GlobalSize(block), dib.size());
    const void* p = GlobalLock(block);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, dib.data(), dib.size()), 0);
    GlobalUnlock(block);
    GlobalFree(block);
    ltkit::FreeRecord(&bitmap);  // after the hand-over: nothing left to free
}

INSTANTIATE_TEST_SUITE_P(Depths, KernelDibIntake, ::testing::Values(1, 4, 8, 24, 32));

TEST(KernelBitmap, ChangeToDibHandsOverTheBlockItselfWithoutCopying) {
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, MakeImage(300, 200, 24)), ltkit::LTKIT_SUCCESS);
    HGLOBAL held = bitmap.dib;
    // The address is kept for comparison only and is not read through once the block is unlocked.
    const void* pixelsBefore = static_cast<std::uint8_t*>(GlobalLock(held)) + bitmap.bitsOffset;
    GlobalUnlock(held);
    HGLOBAL given = ltkit::ChangeToDib(&bitmap, 0);
    EXPECT_EQ(given, held);
    // A 24-bit DIB here has no palette, so its pixels begin straight after the header and this
    // address should equal the one taken with bitsOffset.
    const void* pixelsAfter = static_cast<std::uint8_t*>(GlobalLock(given)) + sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(pixelsAfter, pixelsBefore);
    GlobalUnlock(given);
    EXPECT_EQ(GlobalFree(given), nullptr);
}

TEST(KernelBitmap, ChangeToDibRefusesOtherTypesAndEmptyRecords) {
    BitmapRecord bitmap{};
    EXPECT_EQ(ltkit::ChangeToDib(&bitmap, 0), nullptr);
    EXPECT_EQ(ltkit::ChangeToDib(nullptr, 0), nullptr);
    ASSERT_EQ(FillRecord(&bitmap, MakeImage(4, 4, 8)), ltkit::LTKIT_SUCCESS);
    // A refused type must leave the image with the record, or the caller would have neither a
    // block nor anything left to free.
    EXPECT_EQ(ltkit::ChangeToDib(&bitmap, 1), nullptr);
    EXPECT_TRUE(ltkit::HoldsImage(&bitmap));
    ltkit::FreeRecord(&bitmap);
}

TEST(KernelBitmap, FreeIsSafeOnZeroedFreedAndNullRecords) {
    BitmapRecord zeroed{};
    ltkit::FreeRecord(&zeroed);
    ltkit::FreeRecord(nullptr);
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, MakeImage(8, 8, 1)), ltkit::LTKIT_SUCCESS);
    ltkit::FreeRecord(&bitmap);
    const BitmapRecord empty{};
    // Freeing clears the whole record, structSize included, so the second free meets the same
    // state as the zeroed record above.
    EXPECT_EQ(std::memcmp(&bitmap, &empty, sizeof bitmap), 0);
    ltkit::FreeRecord(&bitmap);  // already freed
    EXPECT_EQ(ltkit::CheckHoldsImage(&bitmap), ltkit::LTKIT_ERROR_BITMAP_EMPTY);
}

TEST(KernelBitmap, FreeingACopiedRecordTwiceDoesNoHarm) {
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, MakeImage(8, 8, 24)), ltkit::LTKIT_SUCCESS);
    BitmapRecord copy = bitmap;  // a host's shallow copy: the same block twice
    ltkit::FreeRecord(&bitmap);
    ltkit::FreeRecord(&copy);    // the platform's checked handles refuse the stale one
    EXPECT_FALSE(ltkit::HoldsImage(&copy));
}

TEST(KernelBitmap, ConvertFromDibReplacesTheImageAlreadyHeld) {
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, MakeImage(8, 8, 24)), ltkit::LTKIT_SUCCESS);
    const TestImage second = MakeImage(5, 3, 4);
    ASSERT_EQ(FillRecord(&bitmap, second), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(bitmap.bitsPerPixel, 4);
    EXPECT_EQ(Colours(bitmap), Colours(second));
    ltkit::FreeRecord(&bitmap);
}

TEST(KernelBitmap, RowsAreReadTopFirstWhileAccessed) {
    const TestImage im = MakeImage(10, 6, 8);
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, im), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(ltkit::AccessBitmap(&bitmap), ltkit::LTKIT_SUCCESS);
    EXPECT_NE(bitmap.accessed, nullptr);
    std::vector<std::uint8_t> row(bitmap.stride);
    for (int y = 0; y < im.height; ++y) {
        // Success is the number of bytes delivered, not LTKIT_SUCCESS; a shorter request, such as
        // the 3 bytes below, yields just that count.
        ASSERT_EQ(ltkit::GetBitmapRow(&bitmap, row.data(), y, bitmap.stride), static_cast<int>(bitmap.stride));
        EXPECT_EQ(std::memcmp(row.data(), &im.rows[y * im.stride], im.stride), 0) << "row " << y;
    }
    EXPECT_EQ(ltkit::GetBitmapRow(&bitmap, row.data(), 0, 3), 3);
    EXPECT_LT(ltkit::GetBitmapRow(&bitmap, row.data(), 6, bitmap.stride), 0);
    EXPECT_LT(ltkit::GetBitmapRow(&bitmap, row.data(), -1, bitmap.stride), 0);
    // A locked bitmap is not converted under the reader's feet.
    EXPECT_EQ(ltkit::ConvertRecord(&bitmap, 24), ltkit::LTKIT_ERROR_BITMAP_LOCKED);
    ASSERT_EQ(ltkit::ReleaseBitmap(&bitmap), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(bitmap.accessed, nullptr);
    EXPECT_LT(ltkit::ReleaseBitmap(&bitmap), 0);
    ltkit::FreeRecord(&bitmap);
}

TEST(KernelBitmap, RecordSizeAndArgumentsAreChecked) {
    const TestImage im = MakeImage(4, 4, 8);
    const std::vector<std::uint8_t> dib = PackedDib(im);
    BitmapRecord bitmap{};
    const auto* header = reinterpret_cast<const BITMAPINFO*>(dib.data());
    // Each call has one wrong argument. Here it is the record size, 167 instead of 168; the pixel
    // address is right, 40 header bytes plus 256 palette entries of 4 bytes.
    EXPECT_EQ(ltkit::ConvertFromDib(&bitmap, 167, header, dib.data() + 40 + 1024), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ltkit::ConvertFromDib(nullptr, 168, header, dib.data()), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ltkit::ConvertFromDib(&bitmap, 168, header, nullptr), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ltkit::HoldsImage(&bitmap));
}

}  // namespace
