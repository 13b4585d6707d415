// Decoding of BMP variants built byte by byte: every depth and coding the reader takes, and
// the malformed headers it must refuse.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "bmp_builder.h"
#include "zqdib/reader.h"

using namespace zqdib;
using zqdib_test::InfoHeader;
using zqdib_test::MakeBmp;

namespace {

// Runs byte arrays built in memory through the steps a caller takes, parsing and then decoding,
// and compares pixel bytes or the returned status. Decode is the shared path: it stops at the
// first failure, so one status reports header and pixel errors alike. Tests of valid input spell
// out the expected rows, top row first. Two parameterised tables pair named inputs with an exact
// status, one for malformed files and one for size limits. The packed-block, limit and resolution
// tests call the library functions directly, without Decode.
struct Decoded {
    Status status = Status::BadArgument;
    DibDescription desc;
    std::vector<std::uint8_t> pixels;  // top-down rows of RowStride bytes
    std::size_t stride = 0;
    const std::uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * stride; }
};

Decoded Decode(const std::vector<std::uint8_t>& file) {
    Decoded d;
    d.status = ParseBmpFile(file.data(), file.size(), &d.desc);
    if (d.status != Status::Ok) return d;
    // The stride follows the decoded depth, so a 16-bit file gets rows sized for 24 or 32 bits.
    d.stride = RowStride(d.desc.width, d.desc.bitsPerPixel);
    // The filler is non-zero so that a pixel the decoder never writes shows up in a comparison
    // instead of passing for a 0. The allocation follows a successful parse, so the size limits
    // already hold.
    d.pixels.assign(d.stride * d.desc.height, 0xCD);
    StridedRows rows(d.pixels.data(), static_cast<std::ptrdiff_t>(d.stride));
    d.status = DecodePixels(d.desc, file.data() + d.desc.bitsOffset, d.desc.bitsSize, rows);
    return d;
}

TEST(DibReader, EightBitBottomUpAndTopDownGiveTheSameImage) {
    // MakeBmp writes each entry low byte first, so 0xFF0000 is stored as 00 00 FF 00, which is B,
    // G, R and a spare byte: pure red.
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // 3x2 pixels, stored rows padded to 4 bytes; bottom-up: the first stored row is the bottom.
    const std::vector<std::uint8_t> stored = {1, 2, 3, 0, 0, 1, 2, 0};
    InfoHeader h;
    h.width = 3; h.height = 2; h.bits = 8; h.clrUsed = 4;
    const Decoded up = Decode(MakeBmp(h, palette, stored));
    h.height = -2;
    // The same two rows as above in swapped order, since a negative height stores the top row
    // first.
    const Decoded down = Decode(MakeBmp(h, palette, {0, 1, 2, 0, 1, 2, 3, 0}));
    ASSERT_EQ(up.status, Status::Ok);
    ASSERT_EQ(down.status, Status::Ok);
    EXPECT_TRUE(down.desc.topDown);
    EXPECT_EQ(up.desc.paletteSize, 4);
    EXPECT_EQ(up.desc.palette[1].rgbRed, 0xFF);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(up.Row(y)[x], down.Row(y)[x]);
            // The top row is 0 1 2 and the bottom row 1 2 3, so the value at each place is x + y.
            // Swapped rows would fail here even if both decodes agreed.
            EXPECT_EQ(up.Row(y)[x], static_cast<std::uint8_t>(x + y));
        }
}

TEST(DibReader, SixteenBitFiveFiveFiveAndFiveSixFiveScaleToEightBits) {
    InfoHeader h;
    h.width = 2; h.height = 1; h.bits = 16;
    // 555: white, pure red.
    Decoded d = Decode(MakeBmp(h, {}, {0xFF, 0x7F, 0x00, 0x7C}));
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.desc.bitsPerPixel, 24);
    // 0x7FFF has all three fields at 31, which scales to 255. 0x7C00 has only red, which comes
    // last in B, G, R order.
    const std::vector<std::uint8_t> want555 = {255, 255, 255, 0, 0, 255};
    EXPECT_EQ(std::vector<std::uint8_t>(d.Row(0), d.Row(0) + 6), want555);
    // 565 bit fields: green at mid scale (32 of 63) and pure blue.
    h.compression = BI_BITFIELDS; h.masks = {0xF800, 0x07E0, 0x001F};
    // The first pixel is 0x0400, whose green field is 0x0400 >> 5 = 32.
    d = Decode(MakeBmp(h, {}, {0x00, 0x04, 0x1F, 0x00}));
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.Row(0)[0], 0);
    // The added 31 makes the division round to nearest: 8191 / 63 gives 130, where plain 8160 / 63
    // would give 129.
    EXPECT_EQ(d.Row(0)[1], (32 * 255 + 31) / 63);
    // Index 3 is the blue byte of the second pixel.
    EXPECT_EQ(d.Row(0)[3], 255);
}

TEST(DibReader, ThirtyTwoBitFieldsWithAlphaInAVersionFiveHeader) {
    InfoHeader h;
    // With size 124 MakeBmp puts the masks at offset 40, inside the header, and fills the rest
    // with zeros, so the pixels start at 14 + 124 = 138.
    h.size = 124; h.width = 1; h.height = 1; h.bits = 32; h.compression = BI_BITFIELDS;
    h.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};  // R G B A from the low byte up
    const Decoded d = Decode(MakeBmp(h, {}, {10, 20, 30, 40}));
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.desc.bitsPerPixel, 32);
    // The file holds red 10, green 20, blue 30, and decoding reorders them to B, G, R while alpha
    // stays fourth.
    const std::vector<std::uint8_t> want = {30, 20, 10, 40};
    EXPECT_EQ(std::vector<std::uint8_t>(d.Row(0), d.Row(0) + 4), want);
}

// BI_RGB 32-bit pixels with non-zero fourth bytes: alpha under a 40-byte header; opaque
// under a version 4 or 5 header, whose alpha mask (zero here) says there is none.
class DibRgbFourthBytes : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(DibRgbFourthBytes, AreAlphaOnlyUnderTheFortyByteHeader) {
    InfoHeader h;
    h.size = GetParam(); h.width = 2; h.height = 1; h.bits = 32;
    const Decoded d = Decode(MakeBmp(h, {}, {10, 20, 30, 40, 50, 60, 70, 0x80}));
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.desc.bitsPerPixel, 32);
    const bool alpha = GetParam() == 40;
    const std::vector<std::uint8_t> want = {10, 20, 30, std::uint8_t(alpha ? 40 : 0xFF),
                                            50, 60, 70, std::uint8_t(alpha ? 0x80 : 0xFF)};
    EXPECT_EQ(std::vector<std::uint8_t>(d.Row(0), d.Row(0) + 8), want);
}

INSTANTIATE_TEST_SUITE_P(HeaderSizes, DibRgbFourthBytes, ::testing::Values(40u, 108u, 124u));

TEST(DibReader, CoreHeaderWithThreeByteColours) {
    zqdib_test::Bytes f;
    // Built by hand because MakeBmp writes at least a 40-byte header. Two colours of three bytes
    // put the pixels at offset 32.
    f.u8('B').u8('M').u32(14 + 12 + 6 + 4).u32(0).u32(14 + 12 + 6);
    f.u32(12).u16(2).u16(1).u16(1).u16(1);
    f.u8(0).u8(0).u8(0).u8(0xFF).u8(0xFF).u8(0xFF);  // black, white (B, G, R)
    // 0x40 is 01000000: the leftmost pixel is the highest bit, giving index 0 and then 1. The
    // other three bytes pad the row.
    f.u8(0x40).u8(0).u8(0).u8(0);                    // pixels 0 1
    const Decoded d = Decode(f.data);
    ASSERT_EQ(d.status, Status::Ok);
    EXPECT_TRUE(d.desc.coreHeader);
    EXPECT_EQ(d.desc.paletteSize, 2);
    EXPECT_EQ(d.desc.palette[1].rgbGreen, 0xFF);
    EXPECT_EQ(d.Row(0)[0], 0x40);
}

TEST(DibReader, Rle8RunsAbsoluteRunsDeltaAndEndCodes) {
    InfoHeader h;
    // sizeImage stays 0, so the parser has to take the 18 bytes behind the palette as the RLE
    // data.
    h.width = 6; h.height = 3; h.bits = 8; h.compression = BI_RLE8; h.clrUsed = 8;
    const std::vector<std::uint8_t> rle = {
        3, 5, 0, 3, 1, 2, 3, 0,  // bottom row: 5 5 5 then absolute 1 2 3 (padded)
        0, 0,                     // end of line
        0, 2, 2, 1,               // delta: 2 right, 1 up -> top row, x = 2
        2, 7, 0, 1};              // 7 7, end of bitmap
    const Decoded d = Decode(MakeBmp(h, std::vector<std::uint32_t>(8, 0), rle));
    ASSERT_EQ(d.status, Status::Ok);
    // Pixels jumped over by the delta must come out as 0, not as Decode's 0xCD filler.
    const std::vector<std::uint8_t> bottom = {5, 5, 5, 1, 2, 3}, middle(6, 0), top = {0, 0, 7, 7, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(d.Row(2), d.Row(2) + 6), bottom);
    EXPECT_EQ(std::vector<std::uint8_t>(d.Row(1), d.Row(1) + 6), middle);
    EXPECT_EQ(std::vector<std::uint8_t>(d.Row(0), d.Row(0) + 6), top);
}

TEST(DibReader, Rle4AlternatesNibblesAndClipsRunsAtTheRowEnd) {
    InfoHeader h;
    h.width = 5; h.height = 1; h.bits = 4; h.compression = BI_RLE4; h.clrUsed = 16;
    // Run of 3 alternating 1,2; absolute 3 nibbles 4 5 6 (2 bytes, padded to 2); a run of 9
    // past the end (clipped); end of bitmap.
    const std::vector<std::uint8_t> rle = {3, 0x12, 0, 3, 0x45, 0x60, 9, 0xFF, 0, 1};
    const Decoded d = Decode(MakeBmp(h, std::vector<std::uint32_t>(16, 0), rle));
    ASSERT_EQ(d.status, Status::Ok);
    // The five pixels are 1 2 1 4 5, packed two to a byte with the left one in the high nibble.
    EXPECT_EQ(d.Row(0)[0], 0x12);
    EXPECT_EQ(d.Row(0)[1], 0x14);
    EXPECT_EQ(d.Row(0)[2], 0x50);  // pixel 4 is 5; the 6 fell past the width
}

struct BadCase {
    const char* name;
    std::vector<std::uint8_t> file;
    Status expected;
};

// Makes GoogleTest print a failing case by its name rather than as a dump of the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// A well-formed 24-bit file with a 40-byte header and no palette; other tests cut it up. At 4 by 4
// it has 48 pixel bytes.
std::vector<std::uint8_t> Valid24(int w, int h) {
    InfoHeader hd;
    hd.width = w; hd.height = h;
    return MakeBmp(hd, {}, std::vector<std::uint8_t>(RowStride(w, 24) * h, 0x80));
}

// Fields of h carry over from case to case, so h is reset wherever an earlier setting would
// trigger a different refusal first.
std::vector<BadCase> BadCases() {
    std::vector<BadCase> cases;
    const std::vector<std::uint8_t> good = Valid24(4, 4);
    cases.push_back({"empty", {}, Status::Truncated});
    cases.push_back({"not_bm", {'B', 'A', 0, 0}, Status::Corrupt});
    cases.push_back({"file_header_only", std::vector<std::uint8_t>(good.begin(), good.begin() + 14), Status::Truncated});
    // 30 bytes leave 16 of the 40 header bytes: enough to read the header's size, not its fields.
    cases.push_back({"half_info_header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30), Status::Truncated});
    cases.push_back({"pixels_cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1), Status::Truncated});
    InfoHeader h;
    h.width = 100000; h.height = 100000; h.bits = 1;
    // Both sides are within the limit, but 12500 bytes a row times 100000 rows is 1.25 billion
    // bytes. The single pixel byte also shows that the limit is tested before the missing data is
    // noticed.
    cases.push_back({"bomb_1bit", MakeBmp(h, {0, 0xFFFFFF}, {0}), Status::TooLarge});
    h.width = 300000; h.height = 1; h.bits = 8;
    // Here the pixel bytes would be few; the width alone exceeds the side limit.
    cases.push_back({"too_wide", MakeBmp(h, {}, {}), Status::TooLarge});
    h = InfoHeader{}; h.width = 0; h.height = 4;
    cases.push_back({"zero_width", MakeBmp(h, {}, {}), Status::Corrupt});
    h.width = 4; h.height = static_cast<std::int32_t>(0x80000000u);
    cases.push_back({"height_int_min", MakeBmp(h, {}, {}), Status::Corrupt});
    h = InfoHeader{}; h.width = 4; h.height = 4; h.bits = 7;
    cases.push_back({"depth_7", MakeBmp(h, {}, std::vector<std::uint8_t>(64)), Status::Corrupt});
    h.bits = 8; h.clrUsed = 0x7FFFFFFF;
    // The count is over the parser's cap of 65536, so it is Corrupt before any table length is
    // compared with the data.
    cases.push_back({"palette_count_lies", MakeBmp(h, {}, std::vector<std::uint8_t>(16)), Status::Corrupt});
    h.clrUsed = 200;
    // 200 colours need 800 bytes and only 40 are there.
    cases.push_back({"palette_cut", MakeBmp(h, std::vector<std::uint32_t>(10, 0), {}), Status::Truncated});
    h = InfoHeader{}; h.width = 4; h.height = 4;
    // The file is 14 + 40 + 48 = 102 bytes long, far short of the stated offset.
    cases.push_back({"offset_past_end", MakeBmp(h, {}, std::vector<std::uint8_t>(48), 1 << 20), Status::Truncated});
    cases.push_back({"offset_inside_header", MakeBmp(h, {}, std::vector<std::uint8_t>(48), 20), Status::Corrupt});
    h.size = 20;
    cases.push_back({"header_size_20", MakeBmp(h, {}, std::vector<std::uint8_t>(48)), Status::Corrupt});
    h.size = 1000;
    // A size under 40 that is not 12 is Corrupt, while one above 124 is taken as an unknown header
    // kind and is Unsupported.
    cases.push_back({"header_size_1000", MakeBmp(h, {}, std::vector<std::uint8_t>(48)), Status::Unsupported});
    h = InfoHeader{}; h.width = 4; h.height = 4; h.compression = 4;
    cases.push_back({"embedded_jpeg", MakeBmp(h, {}, std::vector<std::uint8_t>(48)), Status::Unsupported});
    h = InfoHeader{}; h.width = 4; h.height = 4; h.bits = 24; h.compression = BI_RLE8;
    cases.push_back({"rle8_at_24_bits", MakeBmp(h, {}, std::vector<std::uint8_t>(48)), Status::Corrupt});
    h = InfoHeader{}; h.width = 4; h.height = -4; h.bits = 8; h.compression = BI_RLE8;
    // The depth is right for RLE8, so the negative height is what gets it refused.
    cases.push_back({"rle_top_down", MakeBmp(h, std::vector<std::uint32_t>(256), {0, 1}), Status::Corrupt});
    h.height = 4;
    // This and the next two cases have headers that parse, so their status comes from
    // DecodePixels. Here the data stops after an end of line, with no end of bitmap.
    cases.push_back({"rle_without_end", MakeBmp(h, std::vector<std::uint32_t>(256), {4, 1, 0, 0}), Status::Truncated});
    // The delta moves up 9 rows in an image of 4.
    cases.push_back({"rle_delta_past_top", MakeBmp(h, std::vector<std::uint32_t>(256), {0, 2, 0, 9, 0, 1}), Status::Corrupt});
    // An absolute run announces 40 pixels with two bytes left.
    cases.push_back({"rle_absolute_cut", MakeBmp(h, std::vector<std::uint32_t>(256), {0, 40, 1, 2}), Status::Truncated});
    h = InfoHeader{}; h.width = 4; h.height = 4; h.bits = 16; h.compression = BI_BITFIELDS;
    h.masks = {0xF0F0, 0x0F00, 0x000F};
    cases.push_back({"mask_not_contiguous", MakeBmp(h, {}, std::vector<std::uint8_t>(32)), Status::Corrupt});
    return cases;
}

class DibReaderBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(DibReaderBadInput, IsRefusedWithItsStatus) {
    const Decoded d = Decode(GetParam().file);
    EXPECT_EQ(d.status, GetParam().expected);
}

// The case names become part of the test names, so they have to be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, DibReaderBadInput, ::testing::ValuesIn(BadCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DibReader, PackedDibAndSeparateHeaderAgree) {
    const std::vector<std::uint8_t> file = Valid24(3, 2);
    // Dropping the 14-byte file header leaves exactly a packed DIB.
    const std::vector<std::uint8_t> packed(file.begin() + 14, file.end());
    DibDescription a, b;
    ASSERT_EQ(ParsePackedDib(packed.data(), packed.size(), &a), Status::Ok);
    EXPECT_EQ(a.bitsOffset, 40u);
    // Three 24-bit pixels take 9 bytes, padded to 12, so two rows make 24.
    EXPECT_EQ(a.bitsSize, RowStride(3, 24) * 2);
    // Only the 40 header bytes are passed, since this parser does not ask for the pixels to
    // follow.
    ASSERT_EQ(ParseDibHeader(packed.data(), 40, &b), Status::Ok);
    EXPECT_EQ(b.bitsSize, a.bitsSize);
    // One byte short of the last row is already Truncated, even though that byte is padding.
    EXPECT_EQ(ParsePackedDib(packed.data(), packed.size() - 1, &a), Status::Truncated);
}

struct LimitCase {
    const char* name;
    std::int64_t width, height;
    int bits, paletteSize;
    Status expected;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class DibLimits : public ::testing::TestWithParam<LimitCase> {};

// The limits are tested on numbers alone, so sizes near a gibibyte cost no memory.
TEST_P(DibLimits, SidesAndBytesUpToTheLimitFit) {
    const LimitCase& c = GetParam();
    EXPECT_EQ(CheckImageSize(c.width, c.height, c.bits, c.paletteSize), c.expected);
}

// 40 + 2 * 4 + 206608 * 5197 bytes is exactly 1 GiB.
INSTANTIATE_TEST_SUITE_P(
    Edges, DibLimits,
    ::testing::Values(LimitCase{"BilevelA0At1200Dpi", 39732, 56160, 1, 2, Status::Ok},
                      LimitCase{"ColourA3At600Dpi", 7016, 9921, 32, 0, Status::Ok},
                      LimitCase{"WidthAtTheLimit", 262144, 1, 1, 2, Status::Ok},
                      LimitCase{"WidthOnePast", 262145, 1, 1, 2, Status::TooLarge},
                      LimitCase{"HeightAtTheLimit", 1, 262144, 1, 2, Status::Ok},
                      LimitCase{"HeightOnePast", 1, 262145, 1, 2, Status::TooLarge},
                      LimitCase{"ExactlyOneGibibyte", 206608, 5197, 8, 2, Status::Ok},
                      LimitCase{"OnePaletteEntryPast", 206608, 5197, 8, 3, Status::TooLarge},
                      LimitCase{"OneRowPast", 206608, 5198, 8, 2, Status::TooLarge},
                      LimitCase{"BilevelBomb", 100000, 100000, 1, 2, Status::TooLarge},
                      LimitCase{"ColourBomb", 20000, 20000, 24, 0, Status::TooLarge}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(DibResolution, DotsPerInchAndPelsPerMeter) {
    EXPECT_EQ(DpiToPelsPerMeter(300), 11811);
    // 11811 * 0.0254 is 299.9994, so the round trip holds only because the result is rounded and
    // not cut off.
    EXPECT_EQ(PelsPerMeterToDpi(11811), 300);
}

}  // namespace
