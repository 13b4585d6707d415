// Writing BMP files and reading them back, ours and ImageMagick's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "outside_shell.h"
#include "scratch_folder.h"
#include "zqdib/reader.h"
#include "zqdib/writer.h"

using namespace zqdib;

namespace {

// Appends the chunks in call order, so after WriteBmpFile returns, bytes holds the whole file and
// can go straight to ParseBmpFile.
class VectorWriter final : public ByteWriter {
public:
    bool Write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
    std::vector<std::uint8_t> bytes;
};

// Refuses the first write already, so a valid view can fail only through its writer.
class FailingWriter final : public ByteWriter {
public:
    bool Write(const void*, std::size_t) override { return false; }
};

// Owns the pixels and palette that ViewOf points into, so an Image must outlive the views made
// from it. The palette stays empty above 8 bits.
struct Image {
    int width, height, bits;
    std::vector<RGBQUAD> palette;
    std::vector<std::uint8_t> pixels;  // top-down, RowStride rows
    std::size_t stride;
};

// The seed fixes the content, so a failing case repeats exactly. Palettes are full: 2, 16 or 256
// entries for 1, 4 and 8 bits, which makes any random index valid.
Image RandomImage(int width, int height, int bits, unsigned seed) {
    Image im{width, height, bits, {}, {}, static_cast<std::size_t>(RowStride(width, bits))};
    std::mt19937 rng(seed);
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i)
            im.palette.push_back(RGBQUAD{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 0});
    im.pixels.resize(im.stride * height);
    for (auto& b : im.pixels) b = static_cast<std::uint8_t>(rng());
    // Clear the padding so that rows compare whole.
    const std::size_t used_bits = static_cast<std::size_t>(width) * bits;
    // Pixels fill each byte from its high bit. A 13-pixel row at 1 bit in a 4-byte stride has bits
    // 13 to 31 cleared, starting with mask 0x04 in byte 1.
    for (int y = 0; y < height; ++y)
        for (std::size_t bit = used_bits; bit < im.stride * 8; ++bit)
            im.pixels[y * im.stride + bit / 8] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
    return im;
}

// Borrows the image's memory without copying it. An image with no palette gives a null pointer and
// size 0.
DibView ViewOf(const Image& im) {
    DibView v;
    v.width = im.width; v.height = im.height; v.bitsPerPixel = im.bits;
    v.palette = im.palette.empty() ? nullptr : im.palette.data();
    v.paletteSize = static_cast<int>(im.palette.size());
    v.bits = im.pixels.data(); v.stride = static_cast<std::ptrdiff_t>(im.stride);
    // The two resolutions differ so that swapping the axes on the way out or back would show.
    v.xPelsPerMeter = DpiToPelsPerMeter(200); v.yPelsPerMeter = DpiToPelsPerMeter(100);
    return v;
}

class DibRoundTrip : public ::testing::TestWithParam<int> {};

// Width 13 leaves padding at every tested depth but one: 19 bits at 1 bit per pixel, 12 at 4, 24
// at 8 and 8 at 24. At 32 bits a row has none.
TEST_P(DibRoundTrip, WrittenFileReadsBackIdentically) {
    const Image im = RandomImage(13, 7, GetParam(), 42u + GetParam());
    VectorWriter out;
    ASSERT_EQ(WriteBmpFile(ViewOf(im), out), Status::Ok);
    // BmpFileSize has to predict the exact number of bytes written, headers and palette included.
    EXPECT_EQ(out.bytes.size(), BmpFileSize(ViewOf(im)));
    DibDescription d;
    ASSERT_EQ(ParseBmpFile(out.bytes.data(), out.bytes.size(), &d), Status::Ok);
    EXPECT_EQ(d.bitsPerPixel, GetParam());
    // BMP stores whole pels per metre: 200 dpi is 7874.02, kept as 7874, which is 199.9996 dpi.
    // The conversion back must round, since truncating would give 199.
    EXPECT_EQ(PelsPerMeterToDpi(d.xPelsPerMeter), 200);
    EXPECT_EQ(PelsPerMeterToDpi(d.yPelsPerMeter), 100);
    // An ASSERT, because the loop below indexes the source palette with the parsed size.
    ASSERT_EQ(d.paletteSize, static_cast<int>(im.palette.size()));
    for (int i = 0; i < d.paletteSize; ++i) EXPECT_EQ(d.palette[i].rgbRed, im.palette[i].rgbRed);
    std::vector<std::uint8_t> back(im.pixels.size());
    // The same stride as the source lets one vector comparison cover all rows. It includes the
    // padding, which RandomImage cleared.
    StridedRows rows(back.data(), static_cast<std::ptrdiff_t>(im.stride));
    ASSERT_EQ(DecodePixels(d, out.bytes.data() + d.bitsOffset, d.bitsSize, rows), Status::Ok);
    EXPECT_EQ(back, im.pixels);

    // The bits past the last pixel of each source row set: the file is the same, its
    // padding written as zeros.
    Image dirty = im;
    // At 32 bits this equals the whole stride (13 * 32 = 416), so the loop changes nothing and the
    // same image is written twice.
    const std::size_t usedBits = static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.bits);
    for (int y = 0; y < im.height; ++y)
        for (std::size_t bit = usedBits; bit < im.stride * 8; ++bit)
            dirty.pixels[y * im.stride + bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    VectorWriter dirtyOut;
    ASSERT_EQ(WriteBmpFile(ViewOf(dirty), dirtyOut), Status::Ok);
    EXPECT_EQ(dirtyOut.bytes, out.bytes);
}

// 16 is left out because the writer refuses that depth, as the BadArgument test below checks.
INSTANTIATE_TEST_SUITE_P(Depths, DibRoundTrip, ::testing::Values(1, 4, 8, 24, 32));

// A 32-bit image's fourth byte is alpha, 255 opaque. Opaque images keep the 40-byte header;
// any other is written with a header whose bit fields declare the alpha, so that a reader
// that takes a 40-byte header's fourth byte as unused (or as no alpha when all zero) sees it.
struct AlphaCase {
    const char* name;
    std::uint8_t alpha;      // the fourth byte of every pixel but the last
    std::uint8_t lastAlpha;  // that of the last pixel (bottom right)
    std::uint32_t headerSize;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in AlphaCase's namespace.
// Failures then show the case name instead of raw bytes.
void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.name; }

class DibAlphaHeader : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(DibAlphaHeader, AlphaIsDeclaredWhenSomePixelIsNotOpaque) {
    const AlphaCase& c = GetParam();
    Image im = RandomImage(5, 3, 32, 7);
    // Stepping by 4 through the whole buffer is right only because 32-bit rows have no padding: 5
    // pixels fill the 20-byte stride.
    for (std::size_t i = 3; i < im.pixels.size(); i += 4) im.pixels[i] = c.alpha;
    // This is byte 2 * 20 + 4 * 4 + 3 = 59, the last of 60. In the one_transparent_pixel case a
    // search for alpha that stops before the end would miss it.
    im.pixels[(im.height - 1) * im.stride + 4 * static_cast<std::size_t>(im.width - 1) + 3] = c.lastAlpha;
    VectorWriter out;
    ASSERT_EQ(WriteBmpFile(ViewOf(im), out), Status::Ok);
    EXPECT_EQ(out.bytes.size(), BmpFileSize(ViewOf(im)));
    DibDescription d;
    ASSERT_EQ(ParseBmpFile(out.bytes.data(), out.bytes.size(), &d), Status::Ok);
    EXPECT_EQ(d.headerSize, c.headerSize);
    // A 40-byte BI_RGB header declares no masks, so the expected mask and compression both follow
    // from the header size.
    EXPECT_EQ(d.alphaMask, c.headerSize == 40 ? 0u : 0xFF000000u);
    EXPECT_EQ(d.compression, c.headerSize == 40 ? static_cast<std::uint32_t>(BI_RGB) : BI_BITFIELDS);
    std::vector<std::uint8_t> back(im.pixels.size());
    StridedRows rows(back.data(), static_cast<std::ptrdiff_t>(im.stride));
    ASSERT_EQ(DecodePixels(d, out.bytes.data() + d.bitsOffset, d.bitsSize, rows), Status::Ok);
    // The alpha byte must survive under both headers, so an opaque image read through the 40-byte
    // one still has to give 255.
    EXPECT_EQ(back, im.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, DibAlphaHeader,
                         ::testing::Values(AlphaCase{"opaque", 0xFF, 0xFF, 40},
                                           AlphaCase{"fully_transparent", 0, 0, 124},
                                           AlphaCase{"one_transparent_pixel", 0xFF, 0, 124},
                                           AlphaCase{"half_transparent", 128, 128, 124}),
                         [](const auto& p) { return std::string(p.param.name); });

// Each refused view starts from a valid one with a single field changed, so the status can be
// traced to that field.
TEST(DibWriter, RefusesViewsItCannotWriteAndReportsWriterFailure) {
    Image im = RandomImage(4, 4, 8, 1);
    DibView v = ViewOf(im);
    VectorWriter out;
    v.bitsPerPixel = 16;
    EXPECT_EQ(WriteBmpFile(v, out), Status::BadArgument);
    v = ViewOf(im);
    // paletteSize still says 256 here, so the null pointer itself has to be noticed.
    v.palette = nullptr;
    EXPECT_EQ(WriteBmpFile(v, out), Status::BadArgument);
    v = ViewOf(im);
    // One more than an 8-bit index can address, and one more than the image's palette holds.
    v.paletteSize = 257;
    EXPECT_EQ(WriteBmpFile(v, out), Status::BadArgument);
    // All three refusals shared this writer, so a view must be rejected before its first byte is
    // written.
    EXPECT_TRUE(out.bytes.empty());
    FailingWriter failing;
    EXPECT_EQ(WriteBmpFile(ViewOf(im), failing), Status::WriteFailed);
}

// ImageMagick's own BMP writer, read by us, against ImageMagick's own decoding to raw RGB.
std::string Shell(const std::string& cmd) { return zqsupport::RunShell(cmd).status == 0 ? "ok" : "fail"; }
std::string Q(const std::string& path) { return zqsupport::ShellQuotePath(path); }

// A file that cannot be opened gives an empty vector, which the callers' later assertions on
// parsing or size turn into a failure.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

struct MagickVariant {
    const char* name;
    const char* options;  // convert options producing the variant
    const char* coder;    // ImageMagick's coder prefix: BMP2 (core header), BMP3 (40 bytes), BMP
};

void PrintTo(const MagickVariant& c, std::ostream* os) { *os << c.name; }

class DibMagick : public ::testing::TestWithParam<MagickVariant> {};

TEST_P(DibMagick, OurDecodingEqualsImageMagicks) {
    // A missing tool fails the test rather than skipping it.
    ASSERT_TRUE(zqsupport::HaveNativeTool("convert")) << "ImageMagick convert not installed";
    const zqsupport::ScratchFolder scratch("zqdib_magick");
    ASSERT_TRUE(scratch.Made());
    const std::string base = scratch.File(GetParam().name);
    // A gradient with few colours, so that palette variants hold it exactly.
    ASSERT_EQ(Shell(std::string("convert -size 37x19 gradient:red-blue -colors 14 ") + GetParam().options + " " +
                  GetParam().coder + ":" + Q(base + ".bmp") + " 2>/dev/null"), "ok");
    // The rgb: output has no header, just red, green and blue bytes from the top row down: 37 * 19
    // * 3 = 2109 bytes.
    ASSERT_EQ(Shell("convert " + Q(base + ".bmp") + " -depth 8 rgb:" + Q(base + ".rgb") + " 2>/dev/null"), "ok");
    const std::vector<std::uint8_t> file = ReadAll(base + ".bmp");
    const std::vector<std::uint8_t> rgb = ReadAll(base + ".rgb");
    DibDescription d;
    ASSERT_EQ(ParseBmpFile(file.data(), file.size(), &d), Status::Ok);
    // Guards the comparison below, which computes offsets into rgb from the parsed width and
    // height.
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(d.width) * d.height * 3);
    const std::size_t stride = RowStride(d.width, d.bitsPerPixel);
    std::vector<std::uint8_t> px(stride * d.height);
    StridedRows rows(px.data(), static_cast<std::ptrdiff_t>(stride));
    ASSERT_EQ(DecodePixels(d, file.data() + d.bitsOffset, d.bitsSize, rows), Status::Ok);
    int mismatches = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            RGBQUAD c{};
            const std::uint8_t* row = px.data() + y * stride;
            if (d.bitsPerPixel <= 8) {
                const int per = 8 / d.bitsPerPixel;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 5 reads byte 2 with
                // shift 8 - 4 * 2 = 0, the low half; at 1 bit, x = 10 reads byte 1 with shift 5.
                const int idx = (row[x / per] >> (8 - d.bitsPerPixel * (x % per + 1))) & ((1 << d.bitsPerPixel) - 1);
                c = d.palette[idx];
            } else {
                // Decoded pixels are in blue, green, red order, which is also RGBQUAD's field
                // order. A fourth byte is stepped over and not compared.
                const std::uint8_t* p = row + x * (d.bitsPerPixel / 8);
                c = RGBQUAD{p[0], p[1], p[2], 0};
            }
            const std::uint8_t* want = rgb.data() + (static_cast<std::size_t>(y) * d.width + x) * 3;
            // Widening 5 or 6 bits to 8 can round either way: 5-bit 3 gives 25 when scaled by
            // 255/31 but 24 when its bits are repeated. Counting keeps a broken variant to one
            // failure instead of up to 703.
            if (std::abs(c.rgbRed - want[0]) > 1 || std::abs(c.rgbGreen - want[1]) > 1 || std::abs(c.rgbBlue - want[2]) > 1)
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
}

// The pal4 options reduce the colours a second time, to 9, which fit a 4-bit index. Names serve as
// both test suffixes and file names, so they must be unique and plain.
INSTANTIATE_TEST_SUITE_P(
    Variants, DibMagick,
    ::testing::Values(MagickVariant{"bgr24", "-type TrueColor", "BMP3"},
                      MagickVariant{"pal8", "-type Palette", "BMP3"},
                      MagickVariant{"rle8", "-type Palette -compress RLE", "BMP3"},
                      MagickVariant{"pal4", "-colors 9 -type Palette", "BMP3"},
                      MagickVariant{"core", "-type Palette", "BMP2"},
                      MagickVariant{"bilevel", "-monochrome", "BMP3"},
                      MagickVariant{"rgb565", "-type TrueColor -define bmp:subtype=RGB565", "BMP"},
                      MagickVariant{"argb32", "-alpha on -define bmp:subtype=ARGB8888", "BMP"},
                      MagickVariant{"v5_24", "-type TrueColor", "BMP"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// Variants ImageMagick does not write, built byte by byte: ImageMagick's reading of them is
// the reference for ours.
namespace {

// The parameter is a case number shared by HandMade and HandMadeName, which must agree on its
// meaning.
class DibHandMadeMagick : public ::testing::TestWithParam<int> {};

std::vector<std::uint8_t> HandMade(int which) {
    using zqdib_test::InfoHeader;
    using zqdib_test::MakeBmp;
    std::vector<std::uint32_t> pal16;
    // Entry 1 is 0x10EF07. The components reach at most 240, 255 and 105, so none spills into its
    // neighbour, and all 16 entries differ.
    for (unsigned i = 0; i < 16; ++i) pal16.push_back((i * 16u) << 16 | (255u - i * 16u) << 8 | (i * 7u));
    InfoHeader h;
    switch (which) {
    case 0: {  // RLE4: encoded runs and absolute runs over 3 rows of 9
        // Pair 9, 0x12 is nine pixels alternating 1 and 2. Then 0, 9 announces nine literal
        // pixels, 3 to B, in five bytes plus one to reach an even count. The last row joins runs
        // of 4 and 5; 0, 0 ends a row and 0, 1 the bitmap.
        h.width = 9; h.height = 3; h.bits = 4; h.compression = BI_RLE4; h.clrUsed = 16;
        const std::vector<std::uint8_t> rle = {9, 0x12, 0, 0, 0, 9, 0x34, 0x56, 0x78, 0x9A, 0xB0, 0, 0, 0,
                                               4, 0xCD, 5, 0xEF, 0, 0, 0, 1};
        return MakeBmp(h, pal16, rle);
    }
    case 1: {  // top-down 8-bit
        // A negative height marks rows stored from the top. Indices run from 0 to 4 + 3 * 3 = 13,
        // inside the 16 entries, and each row starts at a different one, so a flipped image cannot
        // match.
        h.width = 5; h.height = -4; h.bits = 8; h.clrUsed = 16;
        std::vector<std::uint8_t> px;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) px.push_back(static_cast<std::uint8_t>((x + 3 * y) % 16));
            px.insert(px.end(), 3, 0);
        }
        return MakeBmp(h, pal16, px);
    }
    case 2: {  // top-down 24-bit
        // Each row is 9 bytes of pixels and 3 zeros to reach a multiple of four. The first pixel
        // has blue 10, green 20 and red 30.
        h.width = 3; h.height = -2; h.bits = 24;
        return MakeBmp(h, {}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 200, 210, 220, 1, 2, 3, 4, 5, 6, 0, 0, 0});
    }
    default: {  // 16-bit 5-5-5 without masks
        // Little-endian words, bottom row first: 0x001F is blue, 0x03E0 green, 0x7C00 red, and
        // 0x294A has 10 in each of its three fields, a grey.
        h.width = 2; h.height = 2; h.bits = 16;
        return MakeBmp(h, {}, {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0x4A, 0x29});
    }
    }
}

TEST_P(DibHandMadeMagick, OurDecodingEqualsImageMagicks) {
    ASSERT_TRUE(zqsupport::HaveNativeTool("convert")) << "ImageMagick convert not installed";
    const zqsupport::ScratchFolder scratch("zqdib_handmade");
    ASSERT_TRUE(scratch.Made());
    const std::string base = scratch.File(std::to_string(GetParam()));
    const std::vector<std::uint8_t> file = HandMade(GetParam());
    {
        // The enclosing block closes the stream, which flushes the file before convert opens it.
        std::ofstream f(base + ".bmp", std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    ASSERT_EQ(Shell("convert " + Q(base + ".bmp") + " -depth 8 rgb:" + Q(base + ".rgb") + " 2>/dev/null"), "ok");
    const std::vector<std::uint8_t> rgb = ReadAll(base + ".rgb");
    DibDescription d;
    ASSERT_EQ(ParseBmpFile(file.data(), file.size(), &d), Status::Ok);
    const std::size_t stride = RowStride(d.width, d.bitsPerPixel);
    std::vector<std::uint8_t> px(stride * d.height);
    StridedRows rows(px.data(), static_cast<std::ptrdiff_t>(stride));
    ASSERT_EQ(DecodePixels(d, file.data() + d.bitsOffset, d.bitsSize, rows), Status::Ok);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(d.width) * d.height * 3);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const std::uint8_t* row = px.data() + y * stride;
            RGBQUAD c{};
            // Even columns are in the high half of the byte. Every depth other than 4 and 8 is
            // read as three bytes a pixel, so the 16-bit case relies on the reader delivering
            // 24-bit rows.
            if (d.bitsPerPixel == 4) c = d.palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15];
            else if (d.bitsPerPixel == 8) c = d.palette[row[x]];
            else c = RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
            const std::uint8_t* want = rgb.data() + (static_cast<std::size_t>(y) * d.width + x) * 3;
            // These images have at most 27 pixels, so each one can report its own coordinates.
            EXPECT_LE(std::abs(c.rgbRed - want[0]), 1) << x << "," << y;
            EXPECT_LE(std::abs(c.rgbGreen - want[1]), 1) << x << "," << y;
            EXPECT_LE(std::abs(c.rgbBlue - want[2]), 1) << x << "," << y;
        }
}

// Indexed by the case number, so a new case needs a name here as well as a value in the
// instantiation below.
std::string HandMadeName(const ::testing::TestParamInfo<int>& p) {
    const char* names[] = {"rle4", "top_down_8", "top_down_24", "rgb555"};
    return names[p.param];
}

INSTANTIATE_TEST_SUITE_P(Variants, DibHandMadeMagick, ::testing::Values(0, 1, 2, 3), HandMadeName);

}  // namespace
