// Device contexts and bitmaps: creation, description, selection, modes, capabilities, and
// the checking of handles.
#include <gtest/gtest.h>

#include "gdi_test_images.h"
#include "winapi.h"

namespace {

// Turns generated pictures into bitmap handles and puts those handles, together with printer and
// memory device contexts, through creation, queries, selection and deletion. FromDib is the usual
// way in: it packs a picture into a buffer the test owns and hands header and pixels to
// CreateDIBitmap. Selection ties the two kinds of handle together, since a bitmap can be deleted
// only once no context holds it, so the order of SelectObject, DeleteDC and DeleteObject matters.
// The later tests feed in stale, foreign and null handles and expect the failure value of the call
// concerned.
const WCHAR kXps[] = u"Microsoft XPS Document Writer";

// The packed form is one block of header, palette and pixels, so the pixels start after the
// 40-byte header plus 4 bytes for each palette entry: with 16 entries that is 40 + 64 = 104. The
// caller supplies the vector because info and bits point into it and must stay valid during the
// call.
HBITMAP FromDib(HDC dc, const gdi_test::Dib& dib, std::vector<std::uint8_t>& packed) {
    packed = dib.Packed();
    const auto* info = reinterpret_cast<const BITMAPINFO*>(packed.data());
    const std::uint8_t* bits = packed.data() + sizeof(BITMAPINFOHEADER) + dib.palette.size() * 4;
    return CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
}

class DibDepth : public ::testing::TestWithParam<int> {};

// The depth picks the picture builder: 1 is bilevel, 4 and 8 are paletted, 24 and 32 are plain
// colour. The widths make row padding count: 33 pixels at 24 bits are 99 bytes, which a DIB row
// rounds up to 100, so a width in bytes computed without padding would fail the stride check.
TEST_P(DibDepth, BitmapKeepsSizeAndDepth) {
    const int bits = GetParam();
    const gdi_test::Dib dib = bits == 1   ? gdi_test::BilevelPicture(77, 31)
                              : bits <= 8 ? gdi_test::PalettedPicture(50, 20, bits)
                                          : gdi_test::ColourPicture(33, 44, bits);
    HDC printer = CreateDCW(kXps, kXps, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    std::vector<std::uint8_t> packed;
    HBITMAP bitmap = FromDib(printer, dib, packed);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, dib.width);
    EXPECT_EQ(bm.bmHeight, dib.height);
    EXPECT_EQ(bm.bmBitsPixel, bits);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(static_cast<std::size_t>(bm.bmWidthBytes), dib.Stride());
    // The pixels of such a bitmap are not exposed to the program, so the description carries no
    // pointer to them.
    EXPECT_EQ(bm.bmBits, nullptr);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(printer));
}

INSTANTIATE_TEST_SUITE_P(Depths, DibDepth, ::testing::Values(1, 4, 8, 24, 32));

TEST(GetObject, SizeQueryAndShortBuffer) {
    std::vector<std::uint8_t> packed;
    HBITMAP bitmap = FromDib(nullptr, gdi_test::ColourPicture(4, 4), packed);
    ASSERT_NE(bitmap, nullptr);
    // A null buffer asks for the size of the description instead of the description itself.
    EXPECT_EQ(GetObjectW(bitmap, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    BITMAP bm{};
    // One byte too few is refused outright. The width checked next is still the zero from the
    // initialiser, which shows that no partial record was copied.
    EXPECT_EQ(GetObjectW(bitmap, static_cast<int>(sizeof bm) - 1, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 0);
    DeleteObject(bitmap);
}

// The calls start from one valid picture and spoil one thing at a time, so a null result can be
// tied to that one thing. info points into packed, so a header edit stays in force for later calls
// until it is put back.
TEST(CreateDIBitmap, RefusesWhatItCannotMake) {
    gdi_test::Dib dib = gdi_test::ColourPicture(8, 8);
    std::vector<std::uint8_t> packed = dib.Packed();
    auto* info = reinterpret_cast<BITMAPINFO*>(packed.data());
    const std::uint8_t* bits = packed.data() + sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(CreateDIBitmap(nullptr, nullptr, CBM_INIT, bits, info, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(nullptr, &info->bmiHeader, 0, bits, info, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, nullptr, info, DIB_RGB_COLORS),
              nullptr);
    EXPECT_EQ(CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, bits, info, DIB_PAL_COLORS),
              nullptr);
    info->bmiHeader.biSize = 20;
    EXPECT_EQ(CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS),
              nullptr);
    // The size is restored first, otherwise the zero width would be hidden behind the refusal of
    // the short header.
    info->bmiHeader.biSize = 40;
    info->bmiHeader.biWidth = 0;
    EXPECT_EQ(CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS),
              nullptr);
    // The picture claims 10,000,000,000 pixels, more than 32 bits can count, while the buffer
    // still holds 8 by 8. The refusal has to come from the header alone, before any row is read.
    info->bmiHeader.biWidth = 100000;
    info->bmiHeader.biHeight = 100000;
    EXPECT_EQ(CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS),
              nullptr);
}

TEST(SelectObject, MemoryContextsHoldOneBitmapEach) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::vector<std::uint8_t> packed;
    HBITMAP bitmap = FromDib(nullptr, gdi_test::ColourPicture(4, 4), packed);
    // SelectObject returns what was selected before. A new memory context starts with a 1 by 1
    // monochrome bitmap, and the handle is kept because putting it back is how the test's own
    // bitmap gets released.
    HGDIOBJ stock = SelectObject(first, bitmap);
    ASSERT_NE(stock, nullptr);
    BITMAP bm{};
    ASSERT_NE(GetObjectW(stock, sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Selected elsewhere: refused, and not deletable while selected.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    // This returns the test's bitmap as the previous selection and frees it for deletion, so the
    // same DeleteObject call that failed above now succeeds.
    EXPECT_EQ(SelectObject(first, stock), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_TRUE(DeleteDC(second));
}

// The original bitmap is deliberately not selected back: deleting the context must end the
// selection by itself, or the bitmap could no longer be deleted.
TEST(SelectObject, DeletingTheContextReleasesItsBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<std::uint8_t> packed;
    HBITMAP bitmap = FromDib(nullptr, gdi_test::ColourPicture(4, 4), packed);
    ASSERT_NE(SelectObject(dc, bitmap), nullptr);
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(bitmap));
}

// A setter returns the previous mode, and 0 means failure, which must leave the current mode
// alone. Map modes run from 1 to 8 and stretch modes from 1 to 4, so 0, 9 and 5 are the nearest
// values outside.
TEST(Modes, MapAndStretchModesReportThePrevious) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, MM_LOMETRIC), MM_TEXT);
    EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
    EXPECT_EQ(SetMapMode(dc, 0), 0);
    EXPECT_EQ(SetMapMode(dc, 9), 0);
    EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, 5), 0);
    EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
    DeleteDC(dc);
}

TEST(DeviceCaps, ThePrinterIsA4At600Dpi) {
    HDC printer = CreateDCW(nullptr, kXps, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    HDC memory = CreateCompatibleDC(printer);
    // A memory context made from the printer must report the printer's figures. The millimetres
    // follow from the pixels, rounded down: 4960 / 600 * 25.4 is 209.97 and gives 209, and 7016 /
    // 600 * 25.4 is 297.01 and gives 297.
    for (HDC dc : {printer, memory}) {
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4960);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 7016);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 209);
        EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), 297);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    }
    EXPECT_EQ(GetDeviceCaps(printer, PHYSICALWIDTH), 4960);
    EXPECT_EQ(GetDeviceCaps(printer, PHYSICALHEIGHT), 7016);
    EXPECT_EQ(GetDeviceCaps(printer, PHYSICALOFFSETX), 0);
    EXPECT_EQ(GetDeviceCaps(printer, PHYSICALOFFSETY), 0);
    // Without a reference context the new one describes the screen, which has 96 pixels per inch
    // and no physical page.
    HDC screen = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, PHYSICALWIDTH), 0);
    DeleteDC(screen);
    DeleteDC(memory);
    DeleteDC(printer);
}

TEST(Handles, FreedAndForeignHandlesFailWithoutHarm) {
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<std::uint8_t> packed;
    HBITMAP bitmap = FromDib(nullptr, gdi_test::ColourPicture(4, 4), packed);
    // Each kind refused where the other is expected.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(dc)));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(bitmap)));
    EXPECT_EQ(GetObjectW(dc, sizeof(BITMAP), nullptr), 0);
    // Success here also proves that the refused calls above left both handles alive. From now on
    // dc and bitmap are stale values for the loops below.
    ASSERT_TRUE(DeleteObject(bitmap));
    ASSERT_TRUE(DeleteDC(dc));
    BITMAP bm{};
    // The address of a local variable is a non-null value that no creation call has returned.
    int local = 0;
    HDC foreignDc = reinterpret_cast<HDC>(&local);
    for (HDC stale : {dc, foreignDc, static_cast<HDC>(nullptr)}) {
        EXPECT_FALSE(DeleteDC(stale));
        EXPECT_EQ(GetDeviceCaps(stale, HORZRES), 0);
        EXPECT_EQ(SetMapMode(stale, MM_TEXT), 0);
        EXPECT_EQ(GetMapMode(stale), 0);
        EXPECT_EQ(SetStretchBltMode(stale, COLORONCOLOR), 0);
        EXPECT_EQ(SelectObject(stale, bitmap), nullptr);
        // Null is left out because it is a valid argument here and gives a screen context.
        if (stale != nullptr) {
            EXPECT_EQ(CreateCompatibleDC(stale), nullptr);
        }
        // Printing calls report errors as zero or a negative number, so either is accepted.
        EXPECT_LE(StartPage(stale), 0);
        EXPECT_LE(EndPage(stale), 0);
        EXPECT_LE(EndDoc(stale), 0);
        EXPECT_FALSE(StretchBlt(stale, 0, 0, 1, 1, stale, 0, 0, 1, 1, SRCCOPY));
    }
    for (HGDIOBJ stale : {reinterpret_cast<HGDIOBJ>(bitmap), reinterpret_cast<HGDIOBJ>(&local)}) {
        EXPECT_FALSE(DeleteObject(stale));
        EXPECT_EQ(GetObjectW(stale, sizeof bm, &bm), 0);
    }
}

TEST(CreateDC, UnknownPrinterOrDeviceModeFails) {
    // Clearing the last error first ensures that the code read below was set by this call.
    SetLastError(0);
    EXPECT_EQ(CreateDCW(nullptr, u"No Such Printer", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
