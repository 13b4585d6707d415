// LoadImageW of BMP files: every stored variant becomes a bitmap of the delivered depth;
// other files and unsupported requests fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "gdi_test_images.h"
#include "winapi.h"

namespace {

using gdi_test::Dib;
using gdi_test::Rgb;

// Loads BMP files through LoadImageW and compares the resulting bitmaps with the pictures they
// were stored from. Each variant pairs a picture with a function that writes it in one file
// layout; the tests save those bytes, load them and read the bitmap back through GetObjectW. The
// comparison runs on a Dib that takes over the loaded bits, so both sides are decoded by the same
// code. A second table holds requests that must give null and set an error. File names carry the
// process id, so processes running at once do not share files.
std::string TestFile(const std::string& name) {
    return std::string(::testing::TempDir()) + "zq_load_" + std::to_string(::getpid()) + "_" + name;
}

// The width and height of 0 keep the size stored in the file, which the tests rely on when they
// compare dimensions.
HANDLE Load(const std::string& path, UINT flags) {
    const std::u16string wide = gdi_test::Wide(path);
    return LoadImageW(GetModuleHandleW(nullptr), wide.c_str(), IMAGE_BITMAP, 0, 0, flags);
}

// A BMP file stored in some variant, and the DIB that loading it must give.
struct Variant {
    const char* name;
    // Turns the picture into the bytes of a complete file in this variant's layout.
    std::function<std::vector<std::uint8_t>(const Dib&)> store;
    // Builds the picture anew on each call. It must give the same result every time, since the
    // file and the expected pixels come from it.
    std::function<Dib()> picture;
    // A value above 0 also tells the test to expect a bitmap of 24 bits, whatever depth the
    // picture has.
    int tolerance;  // per channel, for 24/32-bit results; paletted ones compare indices
};

void PrintTo(const Variant& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> Plain(const Dib& d) { return d.BmpFile(); }

// Rewrites an ordinary bottom-up file: a negative height marks rows stored from the top, and the
// rows are put in that order. The byte count does not change, so the sizes in the headers still
// hold.
std::vector<std::uint8_t> TopDown(const Dib& d) {
    std::vector<std::uint8_t> file = d.BmpFile();
    BITMAPINFOHEADER h;
    // The info header follows the 14-byte file header. It is copied out and back because offset 14
    // is not aligned for its 32-bit fields.
    std::memcpy(&h, file.data() + 14, sizeof h);
    h.biHeight = -h.biHeight;
    std::memcpy(file.data() + 14, &h, sizeof h);
    // The pixels are the last thing in the file, so their start is found from the end, whatever
    // the size of the colour table.
    const std::size_t offset = file.size() - d.pixels.size();
    for (int y = 0; y < d.height; ++y) {
        std::memcpy(file.data() + offset + y * d.Stride(), d.RowFromTop(y), d.Stride());
    }
    return file;
}

// Encoded runs of at most 255 pixels per row, an end of line after each row.
std::vector<std::uint8_t> Rle8(const Dib& d) {
    std::vector<std::uint8_t> data;
    // A compressed bitmap is stored bottom-up, so the last row is encoded first.
    for (int y = d.height - 1; y >= 0; --y) {
        const std::uint8_t* row = d.RowFromTop(y);
        for (int x = 0; x < d.width;) {
            int run = 1;
            while (x + run < d.width && run < 255 && row[x + run] == row[x]) ++run;
            // Each run is a count byte and a colour index, and the count has to fit in one byte,
            // hence the limit of 255. A row 5 5 5 7 becomes 3,5,1,7 and then the end marker.
            data.push_back(static_cast<std::uint8_t>(run));
            data.push_back(row[x]);
            x += run;
        }
        data.push_back(0);
        // 0,0 ends a line and 0,1 ends the bitmap. The row y == 0 is the top one and is encoded
        // last, so it carries the final marker.
        data.push_back(y == 0 ? 1 : 0);
    }
    std::vector<std::uint8_t> file = d.BmpFile();
    const std::size_t offset = file.size() - d.pixels.size();
    // Keeps the headers and the colour table and drops the plain pixels, which the encoded data
    // replaces.
    file.resize(offset);
    file.insert(file.end(), data.begin(), data.end());
    BITMAPINFOHEADER h;
    std::memcpy(&h, file.data() + 14, sizeof h);
    h.biCompression = BI_RLE8;
    // The length of compressed data cannot be worked out from the width and height, so the header
    // must state it.
    h.biSizeImage = static_cast<DWORD>(data.size());
    std::memcpy(file.data() + 14, &h, sizeof h);
    return file;
}

// 16 bits, 5-5-5, from a picture whose channels are 0 or 255.
std::vector<std::uint8_t> Rgb555(const Dib& d) {
    Dib sixteen;
    sixteen.width = d.width;
    sixteen.height = d.height;
    sixteen.bits = 16;
    // The size and depth are set before this line because the row length depends on them.
    sixteen.pixels.assign(sixteen.Stride() * d.height, 0);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const Rgb c = d.At(x, y);
            // Each channel keeps its top five bits: 255 >> 3 is 31, so pure red is 31 << 10, or
            // 0x7C00, stored as the bytes 00 7C.
            const unsigned v = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
            sixteen.RowFromTop(y)[2 * x] = static_cast<std::uint8_t>(v & 0xFF);
            sixteen.RowFromTop(y)[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    return sixteen.BmpFile();
}

// The 12-byte header with 3-byte colours.
std::vector<std::uint8_t> Core(const Dib& d) {
    // Leaves 14 zero bytes for the file header. Its size and offset fields are filled in at the
    // end, when both values are known.
    std::vector<std::uint8_t> file(14);
    BITMAPCOREHEADER h{};
    h.bcSize = sizeof h;
    h.bcWidth = static_cast<WORD>(d.width);
    h.bcHeight = static_cast<WORD>(d.height);
    h.bcPlanes = 1;
    h.bcBitCount = static_cast<WORD>(d.bits);
    file.resize(14 + sizeof h);
    std::memcpy(file.data() + 14, &h, sizeof h);
    // The colours of this header have no fourth byte. The header also has no field for their
    // number, so a reader takes it from the bit count.
    for (const RGBQUAD& q : d.palette) {
        file.push_back(q.rgbBlue);
        file.push_back(q.rgbGreen);
        file.push_back(q.rgbRed);
    }
    // Taken after the colour table and before the pixels, so it is the pixel offset: with 256
    // colours, 14 + 12 + 768 = 794.
    const auto off = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), d.pixels.begin(), d.pixels.end());
    file[0] = 'B';
    file[1] = 'M';
    const auto size = static_cast<std::uint32_t>(file.size());
    std::memcpy(file.data() + 2, &size, 4);
    std::memcpy(file.data() + 10, &off, 4);
    return file;
}

// 16 bits with BI_BITFIELDS masks 5-6-5 after the 40-byte header.
std::vector<std::uint8_t> Bitfields565(const Dib& d) {
    // Rows are padded to a multiple of 4 bytes. For a width of 37, 592 bits become 19 words, or 76
    // bytes, of which 74 hold pixels.
    const std::size_t stride = ((static_cast<std::size_t>(d.width) * 16 + 31) / 32) * 4;
    std::vector<std::uint8_t> pixels(stride * d.height, 0);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const Rgb c = d.At(x, y);
            // Green keeps six bits and the other two channels five, so white gives 31, 63 and 31,
            // together 0xFFFF.
            const unsigned v = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
            // Picture rows count from the top and file rows from the bottom: with 23 rows, y = 0
            // goes into row 22.
            std::uint8_t* p = pixels.data() + (d.height - 1 - y) * stride + 2 * x;
            p[0] = static_cast<std::uint8_t>(v & 0xFF);
            p[1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = d.width;
    h.biHeight = d.height;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    // The order is red, green, blue. The masks must agree with the shifts used for v above.
    const std::uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    // The masks stand between the header and the pixels, so the pixels begin at 14 + 40 + 12 = 66.
    const std::size_t offset = 14 + sizeof h + sizeof masks;
    std::vector<std::uint8_t> file(offset + pixels.size());
    BITMAPFILEHEADER f{};
    f.bfType = 0x4D42;
    f.bfSize = static_cast<DWORD>(file.size());
    f.bfOffBits = static_cast<DWORD>(offset);
    std::memcpy(file.data(), &f, 14);
    std::memcpy(file.data() + 14, &h, sizeof h);
    std::memcpy(file.data() + 14 + sizeof h, masks, sizeof masks);
    std::memcpy(file.data() + offset, pixels.data(), pixels.size());
    return file;
}

// The 124-byte version 5 header in front of the same colour table and rows.
std::vector<std::uint8_t> V5Header(const Dib& d) {
    std::vector<std::uint8_t> plain = d.BmpFile();
    // The longer header begins with the same fields as the 40-byte one, so those are kept and the
    // rest is filled with zeros up to 124 bytes.
    std::vector<std::uint8_t> file(plain.begin(), plain.begin() + 14 + 40);
    file.resize(14 + 124, 0);
    const std::uint32_t size = 124;
    // The first field of the header is its own size, by which a reader tells the versions apart,
    // so the copied 40 must be replaced.
    std::memcpy(file.data() + 14, &size, 4);
    file.insert(file.end(), plain.begin() + 14 + 40, plain.end());
    const auto total = static_cast<std::uint32_t>(file.size());
    // The colour table moves back with the longer header: with 256 colours the pixels begin at 14
    // + 124 + 1024 = 1162.
    const auto offBits = static_cast<std::uint32_t>(14 + 124 + d.palette.size() * 4);
    std::memcpy(file.data() + 2, &total, 4);
    std::memcpy(file.data() + 10, &offBits, 4);
    return file;
}

// A picture whose channels are all 0 or 255, for the 16-bit variants. Cutting such a channel to
// five or six bits costs little: 31 shifted back up gives 248, only 7 from 255 and within the
// tolerance of 8.
Dib PrimaryPicture() {
    Dib d = gdi_test::ColourPicture(37, 23);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const Rgb c = d.At(x, y);
            // Each pixel is read before it is overwritten, so the picture can be changed in place.
            d.SetColour(x, y, {c.r > 127 ? std::uint8_t{255} : std::uint8_t{0},
                               c.g > 127 ? std::uint8_t{255} : std::uint8_t{0},
                               c.b > 127 ? std::uint8_t{255} : std::uint8_t{0}});
        }
    }
    return d;
}

// Many widths are chosen so that rows need padding: 61 pixels of 1 bit need 8 bytes, and 41 pixels
// of 24 bits take 123 bytes and are padded to 124. A new layout needs only a store function and a
// row here.
const Variant kVariants[] = {
    {"bilevel", Plain, [] { return gdi_test::BilevelPicture(61, 17); }, 0},
    {"bilevel_white_first", Plain, [] { return gdi_test::BilevelPicture(33, 9, true); }, 0},
    {"palette4", Plain, [] { return gdi_test::PalettedPicture(45, 12, 4); }, 0},
    {"palette8", Plain, [] { return gdi_test::PalettedPicture(300, 7, 8); }, 0},
    {"rgb24", Plain, [] { return gdi_test::ColourPicture(41, 19); }, 0},
    {"rgb32", Plain, [] { return gdi_test::ColourPicture(40, 20, 32); }, 0},
    {"top_down24", TopDown, [] { return gdi_test::ColourPicture(13, 29); }, 0},
    {"rle8", Rle8, [] { return gdi_test::PalettedPicture(70, 9, 8); }, 0},
    {"rgb555", Rgb555, PrimaryPicture, 8},
    {"core_header8", Core, [] { return gdi_test::PalettedPicture(20, 6, 8); }, 0},
    {"bitfields565", Bitfields565, PrimaryPicture, 8},
    {"v5_header8", V5Header, [] { return gdi_test::PalettedPicture(25, 5, 8); }, 0},
    {"v5_header24", V5Header, [] { return gdi_test::ColourPicture(25, 5); }, 0},
};

class LoadBmpVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(LoadBmpVariant, DibSectionHoldsTheFilesPixels) {
    const Variant& v = GetParam();
    const Dib expected = v.picture();
    const std::string path = TestFile(std::string(v.name) + ".bmp");
    ASSERT_TRUE(gdi_test::WriteBytes(path, v.store(expected)));
    HANDLE bitmap = Load(path, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    ASSERT_NE(bitmap, nullptr) << GetLastError();
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, expected.width);
    EXPECT_EQ(bm.bmHeight, expected.height);
    const int deliveredBits = expected.bits == 16 ? 24 : expected.bits;
    // A variant with a tolerance was stored with 16 bits per pixel and must come back with 24. The
    // others keep the depth of their picture.
    ASSERT_EQ(bm.bmBitsPixel, (v.tolerance > 0 ? 24 : deliveredBits));
    ASSERT_NE(bm.bmBits, nullptr);
    // The pixels, in DIB layout, as the decoded view of the same picture.
    Dib loaded = expected;
    loaded.bits = bm.bmBitsPixel;
    // Must hold before the copy below, which reads this row length times the height from the
    // bitmap's memory.
    ASSERT_EQ(static_cast<std::size_t>(bm.bmWidthBytes), loaded.Stride());
    // The bits belong to the bitmap and are gone after DeleteObject, so they are copied.
    loaded.pixels.assign(static_cast<const std::uint8_t*>(bm.bmBits),
                         static_cast<const std::uint8_t*>(bm.bmBits) + loaded.Stride() * loaded.height);
    // Up to 8 bits the stored indices must match byte for byte, padding included. Deeper bitmaps
    // are compared by colour, since the 16-bit variants lose low bits.
    if (loaded.bits <= 8) {
        EXPECT_EQ(loaded.pixels, expected.pixels);
    } else {
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const Rgb a = loaded.At(x, y);
                const Rgb b = expected.At(x, y);
                ASSERT_NEAR(a.r, b.r, v.tolerance) << x << "," << y;
                ASSERT_NEAR(a.g, b.g, v.tolerance) << x << "," << y;
                ASSERT_NEAR(a.b, b.b, v.tolerance) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(DeleteObject(bitmap));
    std::remove(path.c_str());
}

TEST_P(LoadBmpVariant, MonochromeLoadIsOneBit) {
    const Variant& v = GetParam();
    const std::string path = TestFile(std::string(v.name) + "_mono.bmp");
    ASSERT_TRUE(gdi_test::WriteBytes(path, v.store(v.picture())));
    // Without LR_CREATEDIBSECTION the result is a plain bitmap, which is why bmBits is expected to
    // be null below.
    HANDLE bitmap = Load(path, LR_LOADFROMFILE | LR_MONOCHROME);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_NE(GetObjectW(bitmap, sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmBits, nullptr);  // not a DIB section
    EXPECT_TRUE(DeleteObject(bitmap));
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Variants, LoadBmpVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadImageMonochrome, DarkBecomesBlackAndLightWhite) {
    const Dib colour = gdi_test::ColourPicture(64, 32);
    const std::string path = TestFile("mono_levels.bmp");
    ASSERT_TRUE(gdi_test::WriteBytes(path, colour.BmpFile()));
    // Both flags together give one bit per pixel and still make the bits readable through bmBits.
    HANDLE bitmap = Load(path, LR_LOADFROMFILE | LR_MONOCHROME | LR_CREATEDIBSECTION);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_NE(GetObjectW(bitmap, sizeof bm, &bm), 0);
    ASSERT_EQ(bm.bmBitsPixel, 1);
    Dib mono;
    mono.width = 64;
    mono.height = 32;
    mono.bits = 1;
    // Index 0 is black and index 1 white, so a set bit in the loaded rows reads as white.
    mono.palette = {gdi_test::Quad(0, 0, 0), gdi_test::Quad(255, 255, 255)};
    // 64 pixels of 1 bit fill 8 bytes with no padding, so 32 rows are 256 bytes.
    mono.pixels.assign(static_cast<const std::uint8_t*>(bm.bmBits),
                       static_cast<const std::uint8_t*>(bm.bmBits) + mono.Stride() * 32);
    const Rgb black{0, 0, 0};
    const Rgb white{255, 255, 255};
    EXPECT_EQ(mono.At(5, 5), black);    // dark red
    EXPECT_EQ(mono.At(50, 5), white);   // bright green
    EXPECT_EQ(mono.At(5, 25), black);   // dark blue
    EXPECT_EQ(mono.At(32, 25), black);  // grey 127: below half
    // The neighbouring columns 32 and 33 fix the threshold between the greys 127 and 131.
    EXPECT_EQ(mono.At(33, 25), white);  // grey 131: above
    DeleteObject(bitmap);
    std::remove(path.c_str());
}

// One request that must fail: the content of the file and the arguments of the call.
struct Refusal {
    const char* name;
    std::function<std::vector<std::uint8_t>()> content;  // empty function: no file at all
    UINT type;
    UINT flags;
    // Used for both the width and the height; 0 keeps the size of the file.
    int cx;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Only the beginning of a PNG file. The test saves it under a name ending in .bmp, so it has to be
// refused by its content.
const std::vector<std::uint8_t> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                                 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// The last three rows store a valid BMP and spoil one argument each: the type, the flag for
// loading from a file, or the size.
const Refusal kRefusals[] = {
    {"png_file", [] { return kPngSignature; }, IMAGE_BITMAP, LR_LOADFROMFILE, 0},
    {"tiff_file", [] { return std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0}; },
     IMAGE_BITMAP, LR_LOADFROMFILE, 0},
    {"empty_file", [] { return std::vector<std::uint8_t>{}; }, IMAGE_BITMAP, LR_LOADFROMFILE, 0},
    {"truncated_bmp",
     [] {
         // The headers still describe all the rows, but half of the bytes are missing.
         std::vector<std::uint8_t> f = gdi_test::ColourPicture(30, 30).BmpFile();
         f.resize(f.size() / 2);
         return f;
     },
     IMAGE_BITMAP, LR_LOADFROMFILE, 0},
    {"missing_file", nullptr, IMAGE_BITMAP, LR_LOADFROMFILE, 0},
    {"icon_type", [] { return gdi_test::BilevelPicture(8, 8).BmpFile(); }, IMAGE_ICON,
     LR_LOADFROMFILE, 0},
    {"not_from_file", [] { return gdi_test::BilevelPicture(8, 8).BmpFile(); }, IMAGE_BITMAP,
     LR_CREATEDIBSECTION, 0},
    {"resized", [] { return gdi_test::BilevelPicture(8, 8).BmpFile(); }, IMAGE_BITMAP,
     LR_LOADFROMFILE, 16},
};

class LoadImageRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(LoadImageRefusal, GivesNull) {
    const Refusal& r = GetParam();
    const std::string path = TestFile(std::string(r.name) + ".bmp");
    // Removes what an earlier run may have left, or the case without a file would find one.
    std::remove(path.c_str());
    // A std::function made from nullptr is empty and tests false, so no file is written for that
    // row.
    if (r.content) {
        ASSERT_TRUE(gdi_test::WriteBytes(path, r.content()));
    }
    const std::u16string wide = gdi_test::Wide(path);
    // Clears the old value, so that an error seen afterwards was set by this call.
    SetLastError(0);
    EXPECT_EQ(LoadImageW(nullptr, wide.c_str(), r.type, r.cx, r.cx, r.flags), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    if (!r.content) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadImageRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadImageRefusal, NullAndFolderNames) {
    EXPECT_EQ(LoadImageW(nullptr, nullptr, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    // The name exists but is a folder, so finding it must not be enough.
    const std::u16string folder = gdi_test::Wide(::testing::TempDir());
    EXPECT_EQ(LoadImageW(nullptr, folder.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

}  // namespace
