// PNG codec: files made by netpbm's pnmtopng and ImageMagick decode to the pixels the tools
// were given; every writable depth round-trips exactly (checked with libpng's simplified
// reader as well as our own); bad input ends in a status without touching image memory.
#include "png_jpeg_test_support.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <thread>

#include "file/codecs/png_codec.h"
#include "ltkit/formats.h"

namespace ltkit {
// A const object at namespace scope has internal linkage by default, so extern is needed here to
// name the codec's own definition instead of declaring a private one.
extern const Codec kPngCodec;
}

namespace codec_test {
namespace {

using ltkit::kPngCodec;

// The variant facts a test compares. The zero defaults match no real PNG, because a valid bit
// depth is at least 1.
struct Ihdr {
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    bool trns = false;
};

// Reads fixed offsets, which works because IHDR must be the first chunk: 8 signature bytes, 4 of
// length and 4 of type put the width at 16, the height at 20, the depth at 24, the colour type at
// 25 and the interlace method at 28.
Ihdr ReadIhdr(const std::vector<std::uint8_t>& png) {
    Ihdr h;
    // 33 bytes is the signature plus the whole IHDR chunk, 8 + 4 + 4 + 13 + 4. A shorter file
    // gives the all-zero result, which then fails the caller's comparison.
    if (png.size() < 33) return h;
    h.depth = png[24];
    h.colorType = png[25];
    h.interlace = png[28];
    const char tag[] = "tRNS";
    // The end pointer is tag + 4, not the array's end, so that the terminating NUL is left out of
    // the match.
    h.trns = std::search(png.begin(), png.end(), tag, tag + 4) != png.end();
    return h;
}

// One file made by a tool: its source image, how it is made, what the file must be and
// what the codec must deliver.
struct ToolVariant {
    const char* name;
    int channels;        // 1 gray, 3 RGB
    int maxval;          // 1, 3, 15, 255, 65535
    // 0 means the samples come from Pattern() instead. The count decides which palette depth the
    // tool can pick: 2 colours fit 1 bit, 4 fit 2 bits, 11 need 4 bits and 200 need 8.
    int colours;         // > 0: the source uses this many distinct colours
    bool alpha;          // an alpha mask goes with it
    const char* command; // %s: source, %a: alpha mask, %o: output
    // Checked before any pixel is compared, so that a tool choosing another encoding shows up as
    // such and not as a codec error.
    Ihdr file;           // what the tool must have made
    // Not always the file's depth: 2-bit files are expected at 8 bits, 16-bit gray at 8, 16-bit
    // RGB at 24, and anything with alpha or a transparent key at 32.
    int bitsPerPixel;    // what the codec delivers
};

// googletest prints a parameter through this operator when a case fails; without it the message
// would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const ToolVariant& v) { return os << v.name; }

// Fills in the command template. A placeholder may occur more than once or not at all, so the
// opaque variants simply have no %a.
std::string Expand(std::string text, const std::string& src, const std::string& alpha,
                   const std::string& out) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"%s", src}, {"%a", alpha}, {"%o", out}}) {
        // The search restarts at the front after each replacement, so a path must not contain its
        // own placeholder or the loop would not end. The 2 is the length of every key.
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 2, value);
    }
    return text;
}

// Source samples: with a colour count, each pixel takes one of that many distinct colours.
Pnm MakeSource(const ToolVariant& v, int width, int height) {
    Pnm image;
    image.width = width;
    image.height = height;
    image.channels = v.channels;
    image.maxval = v.maxval;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixel (0,0) gets pick 0 whatever the colour count, and the transparent key of the
            // palette variant depends on that.
            const int pick = v.colours > 0 ? (x / 3 + y * 5 + (x * y) % 7) % v.colours : 0;
            for (int c = 0; c < v.channels; ++c) {
                int s;
                // Pick 0 gives 0, 90, 180, which is the 00/5a/b4 in the palette_key command, so
                // the two must change together. Pick 1 gives 37, 193, 93 at maxval 255. There 37
                // is odd and so has no common factor with 256, which makes the first channel alone
                // differ for each pick up to 256 colours.
                if (v.colours > 0) s = (pick * (37 + 66 * c) + c * 90) % (v.maxval + 1);
                else if (v.maxval > 255) s = (Pattern(x, y, c) * 257 + x * 13 + y) % 65536;
                else if (v.maxval < 255) s = (Pattern(x, y, c) + x) % (v.maxval + 1);
                else s = Pattern(x, y, c);
                image.samples.push_back(std::uint16_t(s));
            }
        }
    }
    return image;
}

// Builds a one-channel mask with the source's maxval. The levels repeat every four pixels: 0, 85,
// 170, 255 at maxval 255, and 0, 21845, 43690, 65535 at 65535. Fully transparent, partly
// transparent and opaque pixels thus all occur.
Pnm MakeAlpha(const ToolVariant& v, int width, int height) {
    Pnm mask;
    mask.width = width;
    mask.height = height;
    mask.maxval = v.maxval;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask.samples.push_back(std::uint16_t((x + 2 * y) % 4 * v.maxval / 3));
    return mask;
}

// Scales to 0..255, rounding to nearest by adding half the divisor first. At maxval 15 a sample of
// 7 gives (1785 + 7) / 15 = 119; at 65535 a sample of 128 still gives 0 and 129 gives 1. The
// largest product, 65535 * 255, fits in an int.
std::uint8_t To8(int sample, int maxval) { return std::uint8_t((sample * 255 + maxval / 2) / maxval); }

constexpr int kWidth = 37;   // odd, so packed rows end inside a byte and rows need padding
// Neither dimension is a multiple of 8, so the interlaced variants also end in partial 8x8 blocks.
constexpr int kHeight = 23;

class PngFromTools : public ::testing::TestWithParam<ToolVariant> {};

// The expected pixels are worked out from the source samples and the mask, never from the PNG, so
// the tool's encoder and the codec's decoder are judged together against independent data.
TEST_P(PngFromTools, DecodesToTheToolsInputPixels) {
    const ToolVariant& v = GetParam();
    // The program name is the command's first word, up to the first space.
    const std::string tool = std::string(v.command).substr(0, std::string(v.command).find(' '));
    // A missing tool fails the case instead of skipping it, so a machine without the tools cannot
    // appear to pass.
    ASSERT_TRUE(HaveTool(tool)) << tool << " is not installed";

    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    const Pnm source = MakeSource(v, kWidth, kHeight);
    const Pnm alpha = MakeAlpha(v, kWidth, kHeight);
    WritePnm(dir + "src.pnm", source);
    // The mask is written for every variant, but only commands with %a read it.
    WritePnm(dir + "alpha.pgm", alpha);
    ASSERT_TRUE(RunQuietly(
        Expand(v.command, ToolPath(dir + "src.pnm"), ToolPath(dir + "alpha.pgm"), ToolPath(dir + "out.png"))));
    const std::vector<std::uint8_t> file = ReadBytes(dir + "out.png");

    const Ihdr made = ReadIhdr(file);
    ASSERT_EQ(made.depth, v.file.depth) << "the tool made another variant";
    ASSERT_EQ(made.colorType, v.file.colorType);
    ASSERT_EQ(made.interlace, v.file.interlace);
    ASSERT_EQ(made.trns, v.file.trns);

    const ltkit::ByteSpan span{file.data(), file.size()};
    ASSERT_TRUE(kPngCodec.sniff(file.data(), file.size()));
    ltkit::FileDescription description;
    ASSERT_EQ(kPngCodec.describe(span, 1, &description), ltkit::LTKIT_SUCCESS);
    VectorSink sink;
    ASSERT_EQ(kPngCodec.decode(span, 1, sink), ltkit::LTKIT_SUCCESS);

    EXPECT_EQ(sink.header.bitsPerPixel, v.bitsPerPixel);
    // describe() and decode() must agree on the header, since a caller may plan for the image from
    // the description alone.
    EXPECT_EQ(description.image.bitsPerPixel, sink.header.bitsPerPixel);
    EXPECT_EQ(description.image.paletteSize, sink.header.paletteSize);
    // Compares the whole palette array, so entries beyond paletteSize must match as well.
    EXPECT_EQ(0, std::memcmp(description.image.palette, sink.header.palette, sizeof sink.header.palette));
    EXPECT_EQ(description.image.width, kWidth);
    EXPECT_EQ(description.image.height, kHeight);
    EXPECT_EQ(description.formatCode, ltkit::FORMAT_PNG);

    // A tRNS chunk has two uses here. In palette_alpha it carries the mask's levels, and the
    // expected alpha then comes from the mask; without a mask it marks a single colour as
    // transparent.
    const bool keyed = v.file.trns && !v.alpha;  // a transparent key colour: the first pixel's
    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::array<std::uint8_t, 4> want;
            // A gray source has only channel 0, so that sample stands for all three colours.
            const int r = source.At(x, y, 0), gr = source.At(x, y, v.channels == 3 ? 1 : 0),
                      b = source.At(x, y, v.channels == 3 ? 2 : 0);
            want = {To8(b, v.maxval), To8(gr, v.maxval), To8(r, v.maxval), 255};
            if (v.alpha) want[3] = To8(alpha.At(x, y, 0), v.maxval);
            if (keyed) {
                bool same = true;
                // The key is compared at the source's own depth, before To8() could merge
                // different samples into one value.
                for (int c = 0; c < v.channels; ++c) same &= source.At(x, y, c) == source.At(0, 0, c);
                if (same) want[3] = 0;
            }
            // Every mismatch is counted, but only the first three are printed, so a wholly wrong
            // image does not flood the log.
            if (sink.Bgra(x, y) != want && ++mismatches <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int(sink.Bgra(x, y)[0]) << " "
                              << int(sink.Bgra(x, y)[1]) << " " << int(sink.Bgra(x, y)[2]) << " "
                              << int(sink.Bgra(x, y)[3]) << " want " << int(want[0]) << " "
                              << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The transparent key is the first pixel's colour; pnmtopng -transparent takes it as rgb:.
// Colours of the palette variants are chosen so that the first pixel's is pick 0.
INSTANTIATE_TEST_SUITE_P(
    Variants, PngFromTools,
    ::testing::Values(
        ToolVariant{"gray1", 1, 1, 0, false, "pnmtopng %s > %o", {1, 0, 0, false}, 1},
        ToolVariant{"gray2", 1, 3, 0, false, "pnmtopng %s > %o", {2, 0, 0, false}, 8},
        ToolVariant{"gray4", 1, 15, 0, false, "pnmtopng %s > %o", {4, 0, 0, false}, 4},
        ToolVariant{"gray8", 1, 255, 0, false, "pnmtopng %s > %o", {8, 0, 0, false}, 8},
        ToolVariant{"gray16", 1, 65535, 0, false, "pnmtopng %s > %o", {16, 0, 0, false}, 8},
        ToolVariant{"gray8_alpha", 1, 255, 0, true, "pnmtopng -force -alpha=%a %s > %o", {8, 4, 0, false}, 32},
        ToolVariant{"gray16_alpha", 1, 65535, 0, true, "pnmtopng -force -alpha=%a %s > %o", {16, 4, 0, false}, 32},
        ToolVariant{"gray2_key", 1, 3, 0, false, "pnmtopng -transparent=rgb:00/00/00 %s > %o", {2, 0, 0, true}, 32},
        ToolVariant{"rgb8", 3, 255, 0, false, "pnmtopng -force %s > %o", {8, 2, 0, false}, 24},
        ToolVariant{"rgb16", 3, 65535, 0, false, "pnmtopng -force %s > %o", {16, 2, 0, false}, 24},
        ToolVariant{"rgba8", 3, 255, 0, true, "pnmtopng -force -alpha=%a %s > %o", {8, 6, 0, false}, 32},
        ToolVariant{"rgba16", 3, 65535, 0, true, "pnmtopng -force -alpha=%a %s > %o", {16, 6, 0, false}, 32},
        ToolVariant{"palette1", 3, 255, 2, false, "pnmtopng %s > %o", {1, 3, 0, false}, 1},
        ToolVariant{"palette2", 3, 255, 4, false, "pnmtopng %s > %o", {2, 3, 0, false}, 8},
        ToolVariant{"palette4", 3, 255, 11, false, "pnmtopng %s > %o", {4, 3, 0, false}, 4},
        ToolVariant{"palette8", 3, 255, 200, false, "pnmtopng %s > %o", {8, 3, 0, false}, 8},
        ToolVariant{"palette_alpha", 3, 255, 5, true, "pnmtopng -alpha=%a %s > %o", {8, 3, 0, true}, 32},
        ToolVariant{"palette_key", 3, 255, 6, false, "pnmtopng -transparent=rgb:00/5a/b4 %s > %o", {4, 3, 0, true}, 32},
        ToolVariant{"interlaced_gray2", 1, 3, 0, false, "pnmtopng -interlace %s > %o", {2, 0, 1, false}, 8},
        ToolVariant{"interlaced_palette4", 3, 255, 11, false, "pnmtopng -interlace %s > %o", {4, 3, 1, false}, 4},
        ToolVariant{"interlaced_rgba16", 3, 65535, 0, true, "pnmtopng -force -interlace -alpha=%a %s > %o", {16, 6, 1, false}, 32},
        ToolVariant{"magick_interlaced_rgb8", 3, 255, 0, false,
                    "convert %s -interlace PNG -define png:color-type=2 -define png:bit-depth=8 %o", {8, 2, 1, false}, 24},
        ToolVariant{"magick_palette8", 3, 255, 150, false,
                    "convert %s -define png:color-type=3 -define png:bit-depth=8 %o", {8, 3, 0, false}, 8}),
    RowName());

// pHYs stores whole pixels per metre, so 300 dpi is kept as 11811, which converts back to
// 299.9994; the codec has to round, as truncating would give 299. The two axes differ so that a
// swap would be noticed.
TEST(PngResolution, PhysChunkGivesDotsPerInch) {
    ASSERT_TRUE(HaveTool("convert")) << "ImageMagick is not installed";
    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    // Only the channels, maxval and colour count matter here, because MakeSource() reads nothing
    // else and this row's command is not run.
    ToolVariant v{"rgb8", 3, 255, 0, false, "", {}, 24};
    WritePnm(dir + "src.ppm", MakeSource(v, 16, 8));
    ASSERT_TRUE(RunQuietly("convert " + ToolPath(dir + "src.ppm") + " -units PixelsPerInch -density 300x150 " +
                           ToolPath(dir + "out.png")));
    const std::vector<std::uint8_t> file = ReadBytes(dir + "out.png");
    ltkit::FileDescription description;
    ASSERT_EQ(kPngCodec.describe({file.data(), file.size()}, 1, &description), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(description.image.xResolution, 300);
    EXPECT_EQ(description.image.yResolution, 150);
}

// ---------------------------------------------------------------------------------------
// Round trips

struct RoundTrip {
    const char* name;
    int bitsPerPixel;
    // Picks an even gray ramp over a colour palette; it has no effect above 8 bits, where there is
    // no palette.
    bool grayPalette;
    int colorType;  // what the file must hold
};

std::ostream& operator<<(std::ostream& os, const RoundTrip& r) { return os << r.name; }

OwnedImage MakeImage(const RoundTrip& r) {
    // At 29 pixels wide, rows of 1-bit and 4-bit pixels end inside a byte.
    OwnedImage image(29, 13, r.bitsPerPixel);
    image.header.xResolution = 300;
    image.header.yResolution = 200;
    if (r.bitsPerPixel <= 8) {
        const int entries = 1 << r.bitsPerPixel;
        image.header.paletteSize = entries;
        for (int i = 0; i < entries; ++i) {
            // Spreads the entries evenly from black to white, as PNG's own gray levels are: steps
            // of 255 at 1 bit, 17 at 4 bits and 1 at 8 bits. Such a palette can be stored as gray
            // without changing a pixel.
            const int gray = i * 255 / (entries - 1);
            // RGBQUAD is in blue, green, red order. In the colour palette green is 255 - i, so no
            // two entries are alike and a wrong index always shows. Entry 0 is pure green, which
            // rules out storing the image as gray.
            image.header.palette[i] = r.grayPalette
                ? RGBQUAD{BYTE(gray), BYTE(gray), BYTE(gray), 0}
                : RGBQUAD{BYTE(i * 41 % 256), BYTE(255 - i), BYTE(i * 3 % 256), 0};
        }
    }
    for (int y = 0; y < image.header.height; ++y) {
        for (int x = 0; x < image.header.width; ++x) {
            // The modulo keeps each index inside the palette, whose size is exactly 1 <<
            // bitsPerPixel.
            if (r.bitsPerPixel <= 8) image.SetIndex(x, y, Pattern(x, y, 0) % (1 << r.bitsPerPixel));
            else
                for (int c = 0; c < r.bitsPerPixel / 8; ++c)
                    image.Row(y)[x * (r.bitsPerPixel / 8) + c] = std::uint8_t(Pattern(x, y, c));
        }
    }
    return image;
}

class PngRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Checks the saved file twice, with the codec's own decoder and with libpng's simplified reader.
// An error made alike in saving and loading would cancel out in the first check but not in the
// second.
TEST_P(PngRoundTrip, SavedPixelsLoadBackUnchanged) {
    const RoundTrip& r = GetParam();
    const OwnedImage image = MakeImage(r);
    const ScratchDir scratch;
    const std::string path = scratch.Dir() + "round.png";
    ASSERT_EQ(SaveThrough(kPngCodec, path, image.View(), ltkit::FORMAT_PNG), ltkit::LTKIT_SUCCESS);
    std::vector<std::uint8_t> file = ReadBytes(path);
    // Shows that the saver chose gray or palette from the palette's content, since both kinds have
    // the same bit depth going in.
    EXPECT_EQ(ReadIhdr(file).colorType, r.colorType);

    VectorSink sink;
    ASSERT_EQ(kPngCodec.decode({file.data(), file.size()}, 1, sink), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(sink.header.xResolution, 300);
    EXPECT_EQ(sink.header.yResolution, 200);
    // A 2-colour gray image comes back at 1 bit, a 16-level gray one at 4: same depth.
    EXPECT_EQ(sink.header.bitsPerPixel, r.bitsPerPixel);

    // libpng's simplified reader as a second opinion, in BGRA.
    png_image second;
    // libpng requires the struct to be zeroed and its version set before the first call.
    std::memset(&second, 0, sizeof second);
    second.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&second, file.data(), file.size()));
    // The format must be set between the two calls: the first fills in the file's own format, and
    // PNG_IMAGE_SIZE below depends on the one chosen here.
    second.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> bgra(PNG_IMAGE_SIZE(second));
    // A row stride of 0 asks for tightly packed rows, top row first, which the index arithmetic in
    // the loop below relies on.
    ASSERT_TRUE(png_image_finish_read(&second, nullptr, bgra.data(), 0, nullptr));

    // Putting the source image into a sink lets the same Bgra() lookup expand palette indexes on
    // both sides of the comparison.
    VectorSink original;
    original.Begin(image.header);
    original.pixels = image.bits;
    for (int y = 0; y < image.header.height; ++y) {
        for (int x = 0; x < image.header.width; ++x) {
            const auto want = original.Bgra(x, y);
            ASSERT_EQ(sink.Bgra(x, y), want) << x << "," << y;
            const std::uint8_t* p = &bgra[(std::size_t(y) * image.header.width + x) * 4];
            ASSERT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}), want) << x << "," << y;
        }
    }
}

// Each palette depth appears twice, with a gray ramp and with colours, because the expected colour
// type differs while the pixels' depth stays the same.
INSTANTIATE_TEST_SUITE_P(
    Depths, PngRoundTrip,
    ::testing::Values(RoundTrip{"bilevel_gray", 1, true, PNG_COLOR_TYPE_GRAY},
                      RoundTrip{"bilevel_palette", 1, false, PNG_COLOR_TYPE_PALETTE},
                      RoundTrip{"gray4", 4, true, PNG_COLOR_TYPE_GRAY},
                      RoundTrip{"palette4", 4, false, PNG_COLOR_TYPE_PALETTE},
                      RoundTrip{"gray8", 8, true, PNG_COLOR_TYPE_GRAY},
                      RoundTrip{"palette8", 8, false, PNG_COLOR_TYPE_PALETTE},
                      RoundTrip{"bgr24", 24, false, PNG_COLOR_TYPE_RGB},
                      RoundTrip{"bgra32", 32, false, PNG_COLOR_TYPE_RGB_ALPHA}),
    RowName());

TEST(PngSave, PaletteCoversEveryIndexUsed) {
    // A palette that declares fewer entries than the pixels use still gives a valid file.
    OwnedImage image(8, 2, 8);
    // Two entries are declared, while the second row uses indexes 0 to 7. PNG does not allow an
    // index beyond the palette, so the saver has to write more entries than the header claims.
    image.header.paletteSize = 2;
    image.header.palette[0] = RGBQUAD{0, 0, 255, 0};
    image.header.palette[1] = RGBQUAD{0, 255, 0, 0};
    for (int x = 0; x < 8; ++x) image.SetIndex(x, 1, x);
    const ScratchDir scratch;
    const std::string path = scratch.Dir() + "p.png";
    ASSERT_EQ(SaveThrough(kPngCodec, path, image.View(), ltkit::FORMAT_PNG), ltkit::LTKIT_SUCCESS);
    const std::vector<std::uint8_t> file = ReadBytes(path);
    VectorSink sink;
    ASSERT_EQ(kPngCodec.decode({file.data(), file.size()}, 1, sink), ltkit::LTKIT_SUCCESS);
    // The highest index used is 7, so 8 entries are needed.
    EXPECT_EQ(sink.header.paletteSize, 8);
    // Row 0 was not written above and is expected to hold index 0, the red entry in BGRA order.
    EXPECT_EQ(sink.Bgra(1, 0), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

// Covers two separate refusals: a pixel depth the codec does not write, and a format code that
// belongs to another codec.
TEST(PngSave, RefusesWhatPngCannotHold) {
    OwnedImage image(4, 4, 16);
    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    EXPECT_EQ(SaveThrough(kPngCodec, dir + "a.png", image.View(), ltkit::FORMAT_PNG), ltkit::LTKIT_ERROR_BITS_PER_PIXEL);
    OwnedImage colour(64, 64, 24);
    EXPECT_EQ(SaveThrough(kPngCodec, dir + "b.png", colour.View(), ltkit::FORMAT_JPEG), ltkit::LTKIT_ERROR_SAVE_FORMAT);

    // A handle that cannot be written: codec_contract_test.cpp.
}

// ---------------------------------------------------------------------------------------
// Bad input

std::vector<std::uint8_t> ValidPng() {
    // Large and varied enough that the image data spans the bytes which the damaged cases below
    // overwrite or cut.
    OwnedImage image(64, 48, 24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x) image.Row(y)[x] = std::uint8_t(Pattern(x, y, 0));
    const ScratchDir scratch;
    const std::string path = scratch.Dir() + "valid.png";
    SaveThrough(kPngCodec, path, image.View(), ltkit::FORMAT_PNG);
    return ReadBytes(path);
}

// PNG integers are big-endian, so the top byte goes first: 60000 is written as 00 00 EA 60.
void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// Must be called after the chunk's bytes are edited, or a reader would stop at the CRC and not
// reach the fault under test. chunkStart is the offset of the length field.
void FixCrc(std::vector<std::uint8_t>& b, std::size_t chunkStart) {
    // The first byte is widened before the shift, because as a plain int a value of 128 or more
    // would run into the sign bit.
    const std::uint32_t length = std::uint32_t(b[chunkStart]) << 24 | b[chunkStart + 1] << 16 |
                                 b[chunkStart + 2] << 8 | b[chunkStart + 3];
    // The CRC covers the type and the data but not the length field. For IHDR, with 13 data bytes
    // starting from offset 8, that is the 17 bytes from 12 to 28, and the result goes to offset
    // 29.
    const uLong crc = crc32(0, b.data() + chunkStart + 4, length + 4);
    PutBe32(b, chunkStart + 8 + length, std::uint32_t(crc));
}

// A small valid file whose IHDR then claims another size (CRC kept right).
std::vector<std::uint8_t> Declaring(std::uint32_t width, std::uint32_t height) {
    // The image data still belongs to the original 64x48 picture; only the declared size changes.
    std::vector<std::uint8_t> b = ValidPng();
    PutBe32(b, 16, width);
    PutBe32(b, 20, height);
    FixCrc(b, 8);
    return b;
}

// Steps from chunk to chunk by 12 + length: 4 bytes of length, 4 of type and 4 of CRC around the
// data. IHDR at 8 with 13 data bytes leads to the next chunk at 33. A result of 0 means not found,
// as the signature occupies that offset.
std::size_t FindChunk(const std::vector<std::uint8_t>& b, const char* type) {
    // The bound makes sure that the length and the type can both be read before they are used.
    for (std::size_t at = 8; at + 8 <= b.size();) {
        if (std::memcmp(&b[at + 4], type, 4) == 0) return at;
        at += 12 + (std::size_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
    }
    return 0;
}

struct BadInput {
    const char* name;
    // A function and not the bytes themselves, so that each file is built when its test runs and
    // not during static initialisation.
    std::vector<std::uint8_t> (*make)();
    int describeStatus;  // LTKIT_SUCCESS when only decoding can find the fault
    int decodeStatus;
    bool mayBegin;       // whether the sink may have been asked for memory
};

std::ostream& operator<<(std::ostream& os, const BadInput& b) { return os << b.name; }

// Two rows separate the size checks. 100000 square is 10 billion pixels and counts as too large;
// 60000 square, 3.6 billion, is reported as corrupt because so small a file cannot hold that much
// image. Faults in the signature or IHDR must be found by both calls before the sink is begun.
// Faults in the image data leave describe() successful, since the header is intact, and only
// decode() meets them.
const BadInput kBadInputs[] = {
    {"zero_bytes", [] { return std::vector<std::uint8_t>{}; }, ltkit::LTKIT_ERROR_FILE_FORMAT, ltkit::LTKIT_ERROR_FILE_FORMAT, false},
    {"signature_only", [] { auto b = ValidPng(); b.resize(8); return b; }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    {"cut_in_header", [] { auto b = ValidPng(); b.resize(20); return b; }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    {"cut_in_image_data", [] { auto b = ValidPng(); b.resize(b.size() * 2 / 3); return b; }, ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT, true},
    {"mislabelled_jpeg", [] { return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}; }, ltkit::LTKIT_ERROR_FILE_FORMAT, ltkit::LTKIT_ERROR_FILE_FORMAT, false},
    {"header_crc_wrong", [] { auto b = ValidPng(); b[29] ^= 0xFF; return b; }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    {"bomb_100000_square", [] { return Declaring(100000, 100000); }, ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE, ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE, false},
    {"tiny_file_declaring_60000_square", [] { return Declaring(60000, 60000); }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    {"zero_width", [] { return Declaring(0, 48); }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    {"corrupt_deflate_data", [] {
         auto b = ValidPng();
         const std::size_t idat = FindChunk(b, "IDAT");
         // Starts 8 bytes in, past the length and type, and 2 more, past the zlib header, so the
         // deflate stream itself is damaged. The chunk must hold at least 200 data bytes, or the
         // loop would overwrite what follows it.
         for (std::size_t i = idat + 8 + 2; i < idat + 8 + 200; ++i) b[i] = std::uint8_t(i * 37);
         // With the CRC made right again, the fault can only be found while inflating. The
         // image_data_crc_wrong row does the reverse and leaves the CRC stale.
         FixCrc(b, idat);
         return b;
     }, ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT, true},
    {"image_data_crc_wrong", [] { auto b = ValidPng(); b[FindChunk(b, "IDAT") + 20] ^= 0x55; return b; }, ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT, true},
};

class PngBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(PngBadInput, FailsWithItsStatus) {
    const BadInput& bad = GetParam();
    // The span below only points into this vector, so it has to stay alive through both calls.
    const std::vector<std::uint8_t> file = bad.make();
    const ltkit::ByteSpan span{file.data(), file.size()};
    ltkit::FileDescription description;
    EXPECT_EQ(kPngCodec.describe(span, 1, &description), bad.describeStatus);
    VectorSink sink;
    EXPECT_EQ(kPngCodec.decode(span, 1, sink), bad.decodeStatus);
    // Only the false case is checked: a row with mayBegin set permits a begun sink but does not
    // demand one.
    if (!bad.mayBegin) {
        EXPECT_FALSE(sink.begun);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PngBadInput, ::testing::ValuesIn(kBadInputs),
                         RowName());

// Every call keeps its own state: saves and loads on many threads at once give what one
// thread gives.
TEST(PngThreads, ConcurrentSavesAndLoadsMatchOneThread) {
    const RoundTrip kind{"bgr24", 24, false, PNG_COLOR_TYPE_RGB};
    const OwnedImage image = MakeImage(kind);
    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    ASSERT_EQ(SaveThrough(kPngCodec, dir + "one.png", image.View(), ltkit::FORMAT_PNG), ltkit::LTKIT_SUCCESS);
    // The bytes of a save made alone serve as the reference, so the comparison also relies on
    // saving the same image giving the same file each time.
    const std::vector<std::uint8_t> expected = ReadBytes(dir + "one.png");
    // Mixes a failing load in with the good ones; its expected status is the one the table above
    // gives for the same declared size.
    const std::vector<std::uint8_t> bad = Declaring(60000, 60000);
    VectorSink reference;
    ASSERT_EQ(kPngCodec.decode({expected.data(), expected.size()}, 1, reference), ltkit::LTKIT_SUCCESS);

    const std::vector<int> failures = RunConcurrently(kPngCodec, dir, ".png", image.View(), ltkit::FORMAT_PNG, 0, expected,
                                                      reference, bad, ltkit::LTKIT_ERROR_FILE_CORRUPT);
    // One entry per thread, so a failure names the thread it came from.
    for (std::size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace codec_test
