// Depth conversion and the 1-bit reduction rule (Otsu's threshold on luminance).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kernel/bitmap_record.h"
#include "kernel/convert.h"
#include "kernel/kernel_api.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

// Checks depth conversion, the 1-bit threshold and nearest-neighbour resizing against expectations
// worked out in the tests themselves. Cases() lists pairs of depths, and for each the
// parameterised test converts a generated image with ColorResBitmap and judges the result by a
// rule chosen from the two depths and the gray flag. A 32-bit source is first laid over white,
// since that is what the lower depths are compared with. The remaining tests use hand-made
// histograms and small images whose answer is known in advance.
struct ConversionCase {
    int from;
    int to;
    bool gray;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.from << "_to_" << c.to << (c.gray ? "_gray" : ""); }

// gtest accepts only letters, digits and underscores here and needs each name to be unique; 24 to
// 8 bits in gray becomes 24_to_8_gray.
std::string Name(const ::testing::TestParamInfo<ConversionCase>& p) {
    return std::to_string(p.param.from) + "_to_" + std::to_string(p.param.to) + (p.param.gray ? "_gray" : "");
}

class KernelConversion : public ::testing::TestWithParam<ConversionCase> {};

// What a 32-bit image with alpha looks like on white, the colours every lower depth takes.
std::vector<std::uint32_t> LaidOverWhite(const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t p : argb) {
        const std::uint32_t a = p >> 24;
        std::uint32_t colour = 0;
        // Each channel is blended as (c * a + 255 * (255 - a) + 127) / 255, the 127 rounding to
        // nearest. Alpha 0 gives 255 and alpha 255 gives c back; c = 100 with a = 128 gives 45312
        // / 255, so 177.
        for (int shift = 0; shift < 24; shift += 8)
            colour |= (((p >> shift & 0xFFu) * a + 255u * (255u - a) + 127u) / 255u) << shift;
        out.push_back(colour);
    }
    return out;
}

long SquaredDistance(std::uint32_t a, std::uint32_t b) {
    long sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Both channels are widened to a signed type before subtracting, because 0x10 - 0x20 in
        // unsigned arithmetic would wrap instead of giving -16.
        const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// Every pixel of a palette image is a colour of its palette nearest to the source pixel.
void ExpectNearestPaletteColours(const BitmapRecord& image, const std::vector<std::uint32_t>& source) {
    ltkit::LockedDib dib(image.dib);
    // A failed ASSERT leaves only this helper; the calling test goes on and still frees its
    // records.
    ASSERT_TRUE(dib.ok());
    const ltkit::ImageRef view = dib.view();
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < view.paletteSize; ++i)
        palette.push_back(static_cast<std::uint32_t>(view.palette[i].rgbRed << 16 | view.palette[i].rgbGreen << 8 |
                                                     view.palette[i].rgbBlue));
    const std::vector<std::uint32_t> delivered = Colours(image);
    ASSERT_EQ(delivered.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        long nearest = SquaredDistance(palette.at(0), source[i]);
        for (const std::uint32_t entry : palette) nearest = std::min(nearest, SquaredDistance(entry, source[i]));
        // Distances are compared, not colours, so either of two equally near palette entries is
        // accepted.
        EXPECT_EQ(SquaredDistance(delivered[i], source[i]), nearest) << "pixel " << i;
    }
}

// What each conversion keeps: lossless ones every colour, palette reductions of colour
// images their fixed palettes' error, gray reductions the gray step.
TEST_P(KernelConversion, DeliversTheDepthAndKeepsTheColoursItCan) {
    const ConversionCase c = GetParam();
    // Rows of 23 pixels end inside a byte at 1 and 4 bits (23 and 92 bits), so the partly used
    // last byte is covered too.
    const TestImage im = MakeImage(23, 9, c.from, c.gray);
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, im), ltkit::LTKIT_SUCCESS);
    BitmapRecord out{};
    ASSERT_EQ(ltkit::ColorResBitmap(&bitmap, &out, sizeof out, c.to, COLORRES_OTSU, nullptr, nullptr, 0, nullptr,
                                    nullptr),
              ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(out.bitsPerPixel, c.to);
    EXPECT_EQ(out.width, 23);
    EXPECT_EQ(out.height, 9);
    // Alpha is lost only on the way down from 32 bits, so only then does the reference have to be
    // blended first.
    const bool flattened = c.from == 32 && c.to < 32;
    const std::vector<std::uint32_t> reference = flattened ? LaidOverWhite(Colours(im, true)) : Colours(im);
    const int diff = MaxChannelDifference(Colours(out), reference);
    if (c.to == 1) {
        // Every pixel is black or white, both occur, and the black ones are the darker.
        const std::vector<std::uint32_t> delivered = Colours(out);
        double dark[2] = {0, 0};  // luminance sums of black and white pixels
        int count[2] = {0, 0};
        for (std::size_t i = 0; i < delivered.size(); ++i) {
            ASSERT_TRUE(delivered[i] == 0 || delivered[i] == 0xFFFFFF) << "pixel " << i;
            const int white = delivered[i] == 0xFFFFFF;
            const std::uint32_t p = reference[i];
            dark[white] += 0.299 * (p >> 16 & 0xFF) + 0.587 * (p >> 8 & 0xFF) + 0.114 * (p & 0xFF);
            ++count[white];
        }
        // Besides proving that both colours occur, these two checks keep the averages below from
        // dividing by zero.
        ASSERT_GT(count[0], 0) << "no black pixel";
        ASSERT_GT(count[1], 0) << "no white pixel";
        EXPECT_LT(dark[0] / count[0], dark[1] / count[1]);
    } else if (c.to >= c.from || (c.from <= 8 && (1 << c.from) <= (1 << c.to)) || c.to == 24) {
        // Conversions to a greater depth lose nothing. 32 to 24 also lands here: its reference is
        // already laid over white, so the toolkit's blending has to round exactly as LaidOverWhite
        // does.
        EXPECT_EQ(diff, 0);
    } else if (c.gray) {
        // Sixteen evenly spread grays lie 255 / 15 = 17 apart, so the nearest is at most 8 away; 9
        // leaves one unit for rounding, as the 1 does at 8 bits.
        EXPECT_LE(diff, c.to == 8 ? 1 : 9);  // luminance of a gray pixel is itself
    } else if (c.to == 8) {
        EXPECT_LE(diff, 26);  // the colour cube's half step
    } else {
        ExpectNearestPaletteColours(out, reference);  // the 16 standard colours
    }
    if (c.gray && c.to <= 8 && c.to > 1) {
        EXPECT_NE(out.flags & BITMAP_FLAG_GRAY, 0u);
    }
    ltkit::FreeRecord(&bitmap);
    ltkit::FreeRecord(&out);
}

std::vector<ConversionCase> Cases() {
    // Five depths give 20 ordered pairs of unequal depths, each in colour and gray: 40 cases.
    std::vector<ConversionCase> cases;
    for (int from : {1, 4, 8, 24, 32})
        for (int to : {1, 4, 8, 24, 32})
            for (bool gray : {false, true})
                if (from != to) cases.push_back({from, to, gray});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, KernelConversion, ::testing::ValuesIn(Cases()), Name);

TEST(KernelOtsu, ThresholdSplitsTwoPopulations) {
    std::uint64_t h[256] = {};
    for (int v = 40; v < 60; ++v) h[v] = 100;     // dark text
    for (int v = 180; v < 230; ++v) h[v] = 400;   // paper
    const int t = ltkit::OtsuThreshold(h);
    // The threshold is the last value on the dark side, so 59 already separates the two groups;
    // any value in the empty stretch up to 179 splits them equally well.
    EXPECT_GE(t, 59);
    EXPECT_LT(t, 180);
    std::uint64_t uniform[256] = {};
    uniform[200] = 1000;
    // A single level offers nothing to split, and the function then falls back to 127.
    EXPECT_EQ(ltkit::OtsuThreshold(uniform), 127);
}

TEST(KernelOtsu, ReductionUsesTheImagesOwnThresholdNotAFixedOne) {
    // A light-gray mark (luminance 200) on white paper: a fixed middle threshold would make
    // all of it white; Otsu's threshold separates the two.
    TestImage im = MakeImage(16, 16, 24, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = &im.rows[y * im.stride + x * 3];
            const std::uint8_t v = (x >= 4 && x < 12 && y >= 4 && y < 12) ? 200 : 255;
            p[0] = p[1] = p[2] = v;
        }
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, im), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(ltkit::ConvertRecord(&bitmap, 1), ltkit::LTKIT_SUCCESS);
    const std::vector<std::uint32_t> c = Colours(bitmap);
    EXPECT_EQ(c[5 * 16 + 5], 0u);          // the mark is black
    EXPECT_EQ(c[0], 0xFFFFFFu);            // the paper white
    EXPECT_EQ(c[15 * 16 + 15], 0xFFFFFFu);
    ltkit::FreeRecord(&bitmap);
}

TEST(KernelColorRes, InPlaceOnTheSameRecordAndRefusesUnsupportedArguments) {
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, MakeImage(12, 7, 32)), ltkit::LTKIT_SUCCESS);
    RGBQUAD palette[2] = {};
    // The refused calls each change one argument: a caller's palette, a depth of 7, a record size
    // of 100. Source and destination are the same record, so a partial conversion would show in
    // the depth check after them.
    EXPECT_EQ(ltkit::ColorResBitmap(&bitmap, &bitmap, 168, 1, 1, palette, nullptr, 0, nullptr, nullptr),
              ltkit::LTKIT_ERROR_UNSUPPORTED);
    EXPECT_EQ(ltkit::ColorResBitmap(&bitmap, &bitmap, 168, 7, 1, nullptr, nullptr, 0, nullptr, nullptr),
              ltkit::LTKIT_ERROR_BITS_PER_PIXEL);
    EXPECT_EQ(ltkit::ColorResBitmap(&bitmap, &bitmap, 100, 1, 1, nullptr, nullptr, 0, nullptr, nullptr),
              ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(bitmap.bitsPerPixel, 32);  // failures leave the image alone
    ASSERT_EQ(ltkit::ColorResBitmap(&bitmap, &bitmap, 168, 1, 1, nullptr, nullptr, 0, nullptr, nullptr),
              ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(bitmap.bitsPerPixel, 1);
    EXPECT_EQ(bitmap.paletteSize, 2);
    BitmapRecord empty{};
    EXPECT_EQ(ltkit::ColorResBitmap(&empty, &bitmap, 168, 1, 1, nullptr, nullptr, 0, nullptr, nullptr),
              ltkit::LTKIT_ERROR_BITMAP_EMPTY);
    ltkit::FreeRecord(&bitmap);
}

TEST(KernelResize, NearestNeighbourKeepsDepthAndPalette) {
    const TestImage im = MakeImage(8, 4, 4);
    BitmapRecord bitmap{};
    ASSERT_EQ(FillRecord(&bitmap, im), ltkit::LTKIT_SUCCESS);
    ltkit::DibBlock out;
    {
        // The view refers to the locked block, so the resize runs while the lock holder lives; the
        // braces end its life before the record is freed.
        ltkit::LockedDib dib(bitmap.dib);
        ASSERT_EQ(ltkit::ResizeNearest(dib.view(), 16, 8, &out), ltkit::LTKIT_SUCCESS);
    }
    BitmapRecord big{};
    // The new block moves into the record, which owns it from here and releases it through
    // FreeRecord.
    ltkit::AttachBlock(&big, std::move(out));
    const std::vector<std::uint32_t> a = Colours(im), b = Colours(big);
    // At exactly twice the size, each source pixel fills a 2 x 2 square: output (15, 7) comes from
    // source (7, 3).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(b[y * 16 + x], a[(y / 2) * 8 + x / 2]);
    ltkit::FreeRecord(&bitmap);
    ltkit::FreeRecord(&big);
}

}  // namespace
