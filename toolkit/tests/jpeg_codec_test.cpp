// JPEG codec: files made by libjpeg-turbo's cjpeg and by ImageMagick decode to exactly the
// pixels djpeg gives (the same decoder library, same default settings); CMYK and YCCK files
// written here through libjpeg decode by the documented conversion; resolutions come from
// JFIF and EXIF; saved images load back within a stated error bound; bad input ends in a
// status.
#include "png_jpeg_test_support.h"

#include <jpeglib.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "file/codecs/jpeg_codec.h"
#include "jpeg_file.h"
#include "ltkit/formats.h"

namespace ltkit {
// A const object at namespace scope has internal linkage by default, so this extern declaration is
// what lets the test name the codec object defined in another source file.
extern const Codec kJpegCodec;
}

namespace codec_test {
namespace {

using ltkit::kJpegCodec;

// With 4:2:0 chroma an MCU is 16x16 pixels: 45 = 2 * 16 + 13 and 30 = 16 + 14, so both the right
// and the bottom edge end inside an MCU. Neither size is a multiple of 8 either, which covers the
// files without subsampling.
constexpr int kWidth = 45;  // not a multiple of the MCU, so edge blocks are partial
constexpr int kHeight = 30;

// Samples are appended row by row with the channels interleaved, and each is a pure function of x,
// y and c, so every run feeds the tools the same image.
Pnm Source(int channels, int width = kWidth, int height = kHeight) {
    Pnm image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) image.samples.push_back(std::uint16_t(Pattern(x, y, c)));
    return image;
}

// Compares the sink with a netpbm reference, pixel by pixel, exactly.
void ExpectSamePixels(const VectorSink& sink, const Pnm& reference) {
    // The sizes are asserted first because the loops below index the sink by the reference's
    // dimensions. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(sink.header.width, reference.width);
    ASSERT_EQ(sink.header.height, reference.height);
    int mismatches = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const auto got = sink.Bgra(x, y);
            // A one-channel reference supplies the same sample for red, green and blue, so gray
            // files go through the same comparison as colour ones. The sink answers in blue,
            // green, red order.
            const int r = reference.At(x, y, 0);
            const int g = reference.At(x, y, reference.channels == 3 ? 1 : 0);
            const int b = reference.At(x, y, reference.channels == 3 ? 2 : 0);
            // The counter sits behind the && and so moves only on a mismatch. The first three are
            // printed in detail and the rest are only counted, which keeps the log short when a
            // whole image is wrong.
            if ((got[0] != b || got[1] != g || got[2] != r) && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int(got[2]) << " " << int(got[1])
                              << " " << int(got[0]) << " want " << r << " " << g << " " << b;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------------------
// Files made by other tools

struct ToolVariant {
    // The name is what the stream operator below prints for a row.
    const char* name;
    int channels;         // of the source given to the tool
    const char* command;  // %s source, %o output
    int bitsPerPixel;     // what the codec delivers
    int compression;      // 1 progressive, 0 sequential
};

std::ostream& operator<<(std::ostream& os, const ToolVariant& row) { return os << row.name; }

class JpegFromTools : public ::testing::TestWithParam<ToolVariant> {};

TEST_P(JpegFromTools, DecodesLikeDjpeg) {
    const ToolVariant& v = GetParam();
    // The tool is the first word of the command, up to the first space, so a row needs no separate
    // field for it. A missing tool fails the test and does not skip it.
    const std::string tool = std::string(v.command).substr(0, std::string(v.command).find(' '));
    ASSERT_TRUE(HaveTool(tool)) << tool << " is not installed";
    ASSERT_TRUE(HaveTool("djpeg")) << "djpeg is not installed";

    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    WritePnm(dir + "src.pnm", Source(v.channels));
    std::string command = v.command;
    // A command must hold both placeholders: without one, find gives npos and replace throws
    // std::out_of_range.
    command.replace(command.find("%s"), 2, ToolPath(dir + "src.pnm"));
    command.replace(command.find("%o"), 2, ToolPath(dir + "out.jpg"));
    ASSERT_TRUE(RunQuietly(command));
    // The reference is decoded from the same JPEG file, not taken from the source image. The loss
    // of the encoding is then the same on both sides, and an exact comparison is possible.
    ASSERT_TRUE(RunQuietly("djpeg -pnm " + ToolPath(dir + "out.jpg") + " > " + ToolPath(dir + "ref.pnm")));
    Pnm reference;
    ASSERT_TRUE(ReadPnm(dir + "ref.pnm", &reference));

    const std::vector<std::uint8_t> file = ReadBytes(dir + "out.jpg");
    const ltkit::ByteSpan span{file.data(), file.size()};
    ASSERT_TRUE(kJpegCodec.sniff(file.data(), file.size()));
    ltkit::FileDescription description;
    // The description and the decode are separate calls on the same bytes; the checks below
    // require them to agree on the depth.
    ASSERT_EQ(kJpegCodec.describe(span, 1, &description), ltkit::LTKIT_SUCCESS);
    VectorSink sink;
    ASSERT_EQ(kJpegCodec.decode(span, 1, sink), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(sink.header.bitsPerPixel, v.bitsPerPixel);
    EXPECT_EQ(description.image.bitsPerPixel, sink.header.bitsPerPixel);
    EXPECT_EQ(description.compression, v.compression);
    EXPECT_EQ(description.formatCode, ltkit::FORMAT_JPEG);
    // An 8-bit result must carry a full palette. Entry 200 having green 200 is a spot check that
    // it is the gray ramp; the pixel comparison then goes through that palette.
    if (v.bitsPerPixel == 8) {
        EXPECT_EQ(sink.header.paletteSize, 256);
        EXPECT_EQ(sink.header.palette[200].rgbGreen, 200);
    }
    ExpectSamePixels(sink, reference);
}

// The channels column describes the source, not the file: "grayscale_of_colour" starts from three
// channels, but cjpeg writes one component, so 8 bits are expected. The CMYK row has four
// components in the file and is still delivered as 24 bits.
INSTANTIATE_TEST_SUITE_P(
    Variants, JpegFromTools,
    ::testing::Values(
        ToolVariant{"baseline", 3, "cjpeg -quality 90 %s > %o", 24, 0},
        ToolVariant{"progressive", 3, "cjpeg -progressive %s > %o", 24, 1},
        ToolVariant{"gray", 1, "cjpeg %s > %o", 8, 0},
        ToolVariant{"gray_progressive", 1, "cjpeg -progressive %s > %o", 8, 1},
        ToolVariant{"grayscale_of_colour", 3, "cjpeg -grayscale %s > %o", 8, 0},
        ToolVariant{"chroma_444", 3, "cjpeg -sample 1x1 %s > %o", 24, 0},
        ToolVariant{"chroma_422", 3, "cjpeg -sample 2x1 %s > %o", 24, 0},
        ToolVariant{"restart_intervals", 3, "cjpeg -restart 1 %s > %o", 24, 0},
        ToolVariant{"arithmetic", 3, "cjpeg -arithmetic %s > %o", 24, 0},
        ToolVariant{"rgb_without_transform", 3, "cjpeg -rgb %s > %o", 24, 0},
        ToolVariant{"magick_baseline", 3, "convert %s -quality 85 %o", 24, 0},
        ToolVariant{"magick_progressive", 3, "convert %s -interlace JPEG %o", 24, 1},
        ToolVariant{"magick_cmyk_adobe", 3, "convert %s -colorspace CMYK %o", 24, 0}),
    RowName());

// ---------------------------------------------------------------------------------------
// Files written here through libjpeg: CMYK and YCCK with and without the Adobe marker, and
// resolution markers.

// How libjpeg writes a test file: the JFIF and Adobe markers both written unless a case
// says otherwise.
using Writing = zqsupport::JpegOptions;

// The base for the cases below, which change single fields of the returned copy.
Writing Plain() {
    Writing w;
    w.jfifMarker = true;
    w.adobeMarker = true;
    return w;
}

std::vector<std::uint8_t> WriteWithLibjpeg(const Writing& w, const std::vector<std::uint8_t>& samples,
                                           int width, int height) {
    // The component count follows from the input colour space, RGB when none is set. The sample
    // vector must hold width * height * components bytes in that layout.
    const J_COLOR_SPACE input = w.input.value_or(JCS_RGB);
    const int components = input == JCS_CMYK ? 4 : input == JCS_GRAYSCALE ? 1 : 3;
    return zqsupport::EncodeJpeg(zqsupport::Raster(width, height, components, samples), w);
}

// The stored CMYK samples as libjpeg itself decodes them (YCCK turned into CMYK).
std::vector<std::uint8_t> DecodeCmyk(const std::vector<std::uint8_t>& file) {
    // The standard error manager ends the process on a fatal error, so this helper is only for
    // files the test has just written itself. The memory source reads straight from the vector,
    // which has to outlive the decoding.
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // The output space is set between reading the header and starting: jpeg_read_header fills in
    // the default, and jpeg_start_decompress fixes the choice.
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    std::vector<std::uint8_t> cmyk(std::size_t(info.output_width) * info.output_height * 4);
    // libjpeg advances output_scanline by the number of rows delivered, so the row pointer is
    // worked out anew from it on each pass and the loop needs no counter of its own.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &cmyk[std::size_t(info.output_scanline) * info.output_width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return cmyk;
}

// Four interleaved samples a pixel, with K last, the order in which libjpeg takes and returns
// CMYK.
std::vector<std::uint8_t> CmykSamples(int width, int height) {
    std::vector<std::uint8_t> s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) s.push_back(std::uint8_t(Pattern(x, y, c)));
    return s;
}

// The stored space is the one inside the file. The input samples are CMYK in each case, so a YCCK
// row makes libjpeg transform them while writing.
struct CmykCase {
    const char* name;
    J_COLOR_SPACE stored;
    bool adobe;
};

std::ostream& operator<<(std::ostream& os, const CmykCase& row) { return os << row.name; }

class JpegCmyk : public ::testing::TestWithParam<CmykCase> {};

// With the Adobe marker 0 means full ink (R = C * K / 255); without it 255 does
// (R = (255 - C) * (255 - K) / 255), each rounded to nearest.
TEST_P(JpegCmyk, ConvertsToBgrByTheMarkersConvention) {
    const CmykCase& c = GetParam();
    Writing w = Plain();
    w.input = JCS_CMYK;
    w.stored = c.stored;
    w.adobeMarker = c.adobe;
    // JFIF covers only gray and YCbCr images, so a four-component file goes without its marker.
    w.jfifMarker = false;
    const std::vector<std::uint8_t> file = WriteWithLibjpeg(w, CmykSamples(kWidth, kHeight), kWidth, kHeight);
    // The expected colours are worked out from the samples as decoded, not from those given to the
    // encoder, since the lossy step has already changed the latter.
    const std::vector<std::uint8_t> cmyk = DecodeCmyk(file);

    VectorSink sink;
    ASSERT_EQ(kJpegCodec.decode({file.data(), file.size()}, 1, sink), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(sink.header.bitsPerPixel, 24);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // For a stored C of 200 and K of 100, the Adobe case expects red 200 * 100 / 255 =
            // 78.4, so 78; without the marker it is 55 * 155 / 255 = 33.4, so 33. The sink's order
            // is blue, green, red, so the channels are listed from Y back to C, with alpha at 255.
            const std::uint8_t* p = &cmyk[(std::size_t(y) * kWidth + x) * 4];
            auto ink = [&](int i) { return c.adobe ? p[i] : 255 - p[i]; };
            auto channel = [&](int i) { return std::uint8_t(std::lround(ink(i) * ink(3) / 255.0)); };
            const std::array<std::uint8_t, 4> want{channel(2), channel(1), channel(0), 255};
            ASSERT_EQ(sink.Bgra(x, y), want) << x << "," << y;
        }
    }
    // This second check does not depend on the formula above: if both the codec and the formula
    // were wrong in the same way, djpeg's pixels would still differ.
    if (c.adobe) {
        // djpeg takes Adobe files the same way.
        ASSERT_TRUE(HaveTool("djpeg")) << "djpeg is not installed";
        const ScratchDir scratch;
        const std::string dir = scratch.Dir();
        WriteBytes(dir + "c.jpg", file);
        ASSERT_TRUE(RunQuietly("djpeg -pnm " + ToolPath(dir + "c.jpg") + " > " + ToolPath(dir + "c.ppm")));
        Pnm reference;
        ASSERT_TRUE(ReadPnm(dir + "c.ppm", &reference));
        ExpectSamePixels(sink, reference);
    }
}

// There is no YCCK row without the Adobe marker, because that marker is what tells a reader of the
// transform; without it libjpeg takes four components as plain CMYK.
INSTANTIATE_TEST_SUITE_P(Kinds, JpegCmyk,
                         ::testing::Values(CmykCase{"cmyk_adobe", JCS_CMYK, true},
                                           CmykCase{"ycck_adobe", JCS_YCCK, true},
                                           CmykCase{"cmyk_plain", JCS_CMYK, false}),
                         RowName());

// An EXIF payload with X/YResolution rationals and a ResolutionUnit, in either byte order.
std::vector<std::uint8_t> Exif(bool bigEndian, std::uint32_t x, std::uint32_t y, std::uint16_t unit) {
    // These six bytes come before the TIFF header. Offsets inside the payload count from the
    // header after them, not from the start of the vector.
    std::vector<std::uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](std::uint32_t v) {
        if (bigEndian) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    // A 32-bit value is written as two halves, and both the order of the halves and the bytes
    // within them follow the byte order. For 8 that gives 0, 0, 0, 8 in big-endian order and 8, 0,
    // 0, 0 in little-endian order.
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian) { u16(v >> 16); u16(v & 0xFFFF); }
        else { u16(v & 0xFFFF); u16(v >> 16); }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    u32(8);           // first IFD right after the header
    u16(3);           // entries
    // The offset of the first rational: 8 bytes of header, 2 for the entry count, 3 entries of 12
    // bytes and 4 for the next-IFD link make 50. The X rational lies at 50 and the Y rational, 8
    // bytes on, at 58.
    const std::uint32_t values = 8 + 2 + 3 * 12 + 4;
    u16(0x011A); u16(5); u32(1); u32(values);
    u16(0x011B); u16(5); u32(1); u32(values + 8);
    // A single 16-bit value fits into the entry itself, so it stands where the other entries have
    // an offset, and the zero after it pads the field to four bytes.
    u16(0x0128); u16(3); u32(1); u16(unit); u16(0);
    u32(0);           // no next IFD
    u32(x); u32(1);
    // Y is stored as 2y over 2, so a reader that ignored the denominator would report twice the
    // right value.
    u32(y * 2); u32(2);
    return b;
}

// The expected x and y are dots per inch, whatever unit the markers use; 0 means that no
// resolution is known.
struct ResolutionCase {
    const char* name;
    Writing writing;
    std::int32_t x, y;
};

std::ostream& operator<<(std::ostream& os, const ResolutionCase& row) { return os << row.name; }

class JpegResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(JpegResolution, ComesFromJfifElseExif) {
    const ResolutionCase& c = GetParam();
    // Colour plays no part here, so a small flat gray image is enough, and the case's own colour
    // spaces are overwritten to match its single channel. Only the description is asked for;
    // nothing is decoded.
    std::vector<std::uint8_t> gray(16 * 8, 128);
    Writing w = c.writing;
    w.input = JCS_GRAYSCALE;
    w.stored = JCS_GRAYSCALE;
    const std::vector<std::uint8_t> file = WriteWithLibjpeg(w, gray, 16, 8);
    ltkit::FileDescription description;
    ASSERT_EQ(kJpegCodec.describe({file.data(), file.size()}, 1, &description), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(description.image.xResolution, c.x);
    EXPECT_EQ(description.image.yResolution, c.y);
}

// The unit is JFIF's own code: 1 for dots per inch, 2 for dots per centimetre, 0 for a bare aspect
// ratio.
Writing Jfif(int unit, int x, int y) {
    Writing w = Plain();
    w.densityUnit = unit;
    w.xDensity = x;
    w.yDensity = y;
    return w;
}

// The density fields stay at their defaults, so with the JFIF marker on, the case relies on these
// giving no real resolution.
Writing WithExif(bool jfif, std::vector<std::uint8_t> exif) {
    Writing w = Plain();
    w.jfifMarker = jfif;
    w.exif = std::move(exif);
    return w;
}

// Centimetre values are multiplied by 2.54 and rounded: 118 gives 299.72, so 300, and 236 gives
// 599.44, so 599. Unit 1 in EXIF names no absolute unit, hence 0. The payload cut to 30 bytes ends
// inside the second IFD entry, before either rational, and the file is still described
// successfully, with no resolution.
INSTANTIATE_TEST_SUITE_P(
    Markers, JpegResolution,
    ::testing::Values(ResolutionCase{"jfif_dpi", Jfif(1, 300, 150), 300, 150},
                      ResolutionCase{"jfif_dots_per_cm", Jfif(2, 118, 236), 300, 599},
                      ResolutionCase{"jfif_aspect_only", Jfif(0, 1, 1), 0, 0},
                      ResolutionCase{"exif_intel_inch", WithExif(false, Exif(false, 200, 100, 2)), 200, 100},
                      ResolutionCase{"exif_motorola_cm", WithExif(false, Exif(true, 100, 50, 3)), 254, 127},
                      ResolutionCase{"exif_behind_aspect_only_jfif", WithExif(true, Exif(true, 600, 600, 2)), 600, 600},
                      ResolutionCase{"exif_without_unit_meaning", WithExif(false, Exif(false, 300, 300, 1)), 0, 0},
                      ResolutionCase{"exif_cut_short", WithExif(false, [] { auto e = Exif(false, 300, 300, 2); e.resize(30); return e; }()), 0, 0}),
    RowName());

TEST(JpegResolutionFromTools, ImageMagickDensity) {
    ASSERT_TRUE(HaveTool("convert")) << "ImageMagick is not installed";
    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    WritePnm(dir + "src.ppm", Source(3, 16, 16));
    // The units are given explicitly so that 400 is written as dots per inch and needs no
    // conversion.
    ASSERT_TRUE(RunQuietly("convert " + ToolPath(dir + "src.ppm") + " -units PixelsPerInch -density 400 " +
                           ToolPath(dir + "out.jpg")));
    const std::vector<std::uint8_t> file = ReadBytes(dir + "out.jpg");
    ltkit::FileDescription description;
    ASSERT_EQ(kJpegCodec.describe({file.data(), file.size()}, 1, &description), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(description.image.xResolution, 400);
    EXPECT_EQ(description.image.yResolution, 400);
}

// ---------------------------------------------------------------------------------------
// Saving

TEST(JpegQuality, FactorMapsMonotonicallyOntoLibjpegQuality) {
    EXPECT_EQ(ltkit::JpegQualityFromFactor(1), 100);
    EXPECT_EQ(ltkit::JpegQualityFromFactor(128), 50);
    EXPECT_EQ(ltkit::JpegQualityFromFactor(255), 1);
    // Factor 0 selects the default quality, while factors outside 0 to 255 give 0, which is no
    // valid quality and serves as the mark of a refused factor.
    EXPECT_EQ(ltkit::JpegQualityFromFactor(0), ltkit::kJpegDefaultQuality);
    EXPECT_EQ(ltkit::JpegQualityFromFactor(-1), 0);
    EXPECT_EQ(ltkit::JpegQualityFromFactor(256), 0);
    // The comparison allows equal neighbours because 255 factors share 100 qualities. The lower
    // bound matters as well: a 0 from a valid factor would read as a refusal.
    for (int f = 2; f <= 255; ++f) {
        EXPECT_LE(ltkit::JpegQualityFromFactor(f), ltkit::JpegQualityFromFactor(f - 1)) << f;
        EXPECT_GE(ltkit::JpegQualityFromFactor(f), 1);
    }
}

// A smooth colour image: JPEG's error on it is small and predictable.
OwnedImage SmoothImage(int bpp) {
    OwnedImage image(96, 64, bpp);
    image.header.xResolution = 300;
    image.header.yResolution = 300;
    // Colour values run from 40 to 193: at x = 95, y = 63, c = 2 the sum is 190 + 189 + 80 = 459,
    // a third of it is 153, plus 40. Nothing wraps in the cast, so there is no sharp edge to raise
    // the error. The fourth byte of 32-bit pixels is a constant 77.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            for (int c = 0; c < bpp / 8; ++c)
                image.Row(y)[x * (bpp / 8) + c] = std::uint8_t(c == 3 ? 77 : 40 + (x * 2 + y * (c + 1) + c * 40) / 3);
    return image;
}

TEST(JpegQuality, FileShrinksAsTheFactorGrows) {
    const OwnedImage image = SmoothImage(24);
    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    // Starting at the largest size lets the first file pass the comparison. Each save goes to the
    // same path, so the size read is also wrong if an old, longer file is not cut down.
    std::size_t previous = SIZE_MAX;
    for (int factor : {10, 50, 120, 255}) {
        ASSERT_EQ(SaveThrough(kJpegCodec, dir + "q.jpg", image.View(), ltkit::FORMAT_JPEG, factor), ltkit::LTKIT_SUCCESS);
        const std::size_t size = ReadBytes(dir + "q.jpg").size();
        EXPECT_LT(size, previous) << "factor " << factor;
        previous = size;
    }
    // A factor above 255 must be refused as a bad parameter, not clamped to the lowest quality.
    EXPECT_EQ(SaveThrough(kJpegCodec, dir + "q.jpg", image.View(), ltkit::FORMAT_JPEG, 300),
              ltkit::LTKIT_ERROR_INVALID_PARAMETER);
}

struct JpegRoundTripCase {
    const char* name;
    int bitsPerPixel;
    bool gray;            // 8 bits with the gray ramp
    int components;       // in the file
    // Two bounds are kept because they catch different faults: the mean shows a shift over the
    // whole image, the maximum a few badly wrong pixels.
    double meanBound;     // mean absolute error per channel at quality factor 1
    int maxBound;         // largest error of any channel
};

std::ostream& operator<<(std::ostream& os, const JpegRoundTripCase& row) { return os << row.name; }

class JpegRoundTrip : public ::testing::TestWithParam<JpegRoundTripCase> {};

OwnedImage MakeRoundTripImage(const JpegRoundTripCase& c) {
    // Depths of 24 and 32 bits have no palette and use the smooth image directly; the rest of the
    // function builds palette images with 2, 16 or 256 entries.
    if (c.bitsPerPixel >= 24) return SmoothImage(c.bitsPerPixel);
    OwnedImage image(96, 64, c.bitsPerPixel);
    image.header.xResolution = 300;
    image.header.yResolution = 300;
    const int entries = 1 << c.bitsPerPixel;
    image.header.paletteSize = entries;
    for (int i = 0; i < entries; ++i) {
        // The ramp spans 0 to 255 at each depth: 0 and 255 for 1 bit, steps of 17 for 4 bits, the
        // index itself for 8. The colour palette stays within a byte too: g = 255 gives blue 187,
        // green 115, red 255.
        const auto g = BYTE(i * 255 / (entries - 1));
        image.header.palette[i] = c.gray ? RGBQUAD{g, g, g, 0} : RGBQUAD{BYTE(g / 2 + 60), BYTE(200 - g / 3), g, 0};
    }
    // At 8 bits the largest index is 95 * 2 + 63 = 253, so the modulo never wraps and the ramp has
    // no jump. At the lower depths neighbouring indices may have quite different colours, so the
    // edges are kept on MCU borders.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            // 8-bit: a smooth ramp; 1 and 4 bits: flat 16-pixel squares (whole chroma blocks)
            image.SetIndex(x, y, c.bitsPerPixel == 8 ? (x * 2 + y) % 256 : (x / 16 + y / 16) % entries);
    return image;
}

// Saved at quality factor 1 (libjpeg quality 100) with 4:2:0 chroma, the image loads back
// within the row's bounds; gray stays gray, the rest becomes 24-bit colour.
TEST_P(JpegRoundTrip, LoadsBackWithinTheBound) {
    const JpegRoundTripCase& c = GetParam();
    const OwnedImage image = MakeRoundTripImage(c);
    const ScratchDir scratch;
    const std::string path = scratch.Dir() + "r.jpg";
    ASSERT_EQ(SaveThrough(kJpegCodec, path, image.View(), ltkit::FORMAT_JPEG, 1), ltkit::LTKIT_SUCCESS);
    const std::vector<std::uint8_t> file = ReadBytes(path);

    // The header is read with libjpeg itself, so the component count, sampling and density are
    // checked in the file and not through the codec under test.
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    EXPECT_EQ(info.num_components, c.components);
    // Luma factors of 2x2 mean one chroma sample for four pixels. A gray file has no chroma, so
    // the check does not apply to it.
    if (c.components == 3) {
        EXPECT_EQ(info.comp_info[0].h_samp_factor, 2);  // 4:2:0
        EXPECT_EQ(info.comp_info[0].v_samp_factor, 2);
    }
    EXPECT_TRUE(info.saw_JFIF_marker);
    EXPECT_EQ(info.density_unit, 1);
    EXPECT_EQ(info.X_density, 300);
    jpeg_destroy_decompress(&info);

    VectorSink sink;
    ASSERT_EQ(kJpegCodec.decode({file.data(), file.size()}, 1, sink), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(sink.header.bitsPerPixel, c.components == 1 ? 8 : 24);
    // The source goes into a sink of its own, so that Bgra resolves its palette and depth just as
    // it does for the decoded image. This needs the image's bits to have the row layout the sink
    // expects for that header.
    VectorSink original;
    original.Begin(image.header);
    original.pixels = image.bits;
    double total = 0;
    int largest = 0;
    for (int y = 0; y < image.header.height; ++y) {
        for (int x = 0; x < image.header.width; ++x) {
            const auto a = sink.Bgra(x, y), b = original.Bgra(x, y);
            // Only blue, green and red are compared. JPEG stores no alpha, so the 77 in the 32-bit
            // source cannot come back.
            for (int i = 0; i < 3; ++i) {
                const int d = std::abs(int(a[i]) - int(b[i]));
                total += d;
                largest = std::max(largest, d);
            }
        }
    }
    // The sum covers three channels of each pixel, 3 * 96 * 64 = 18432 differences.
    const double mean = total / (3.0 * image.header.width * image.header.height);
    EXPECT_LE(mean, c.meanBound);
    EXPECT_LE(largest, c.maxBound);
}

// Only the 8-bit gray ramp is saved with a single component. The bilevel row has a gray palette
// too, yet it expects three components and is therefore held to the colour bounds.
INSTANTIATE_TEST_SUITE_P(
    Depths, JpegRoundTrip,
    // The stated bound at quality factor 1: gray mean error 0.5 and at most 2 levels;
    // colour (4:2:0) mean 1.0 and at most 12 levels per channel.
    ::testing::Values(JpegRoundTripCase{"gray8", 8, true, 1, 0.5, 2},
                      JpegRoundTripCase{"palette8", 8, false, 3, 1.0, 12},
                      JpegRoundTripCase{"bilevel", 1, true, 3, 1.0, 12},
                      JpegRoundTripCase{"palette4", 4, false, 3, 1.0, 12},
                      JpegRoundTripCase{"bgr24", 24, false, 3, 1.0, 12},
                      JpegRoundTripCase{"bgra32", 32, false, 3, 1.0, 12}),
    RowName());

TEST(JpegSave, RefusesWhatJpegCannotHold) {
    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    OwnedImage sixteen(8, 8, 16);
    EXPECT_EQ(SaveThrough(kJpegCodec, dir + "a.jpg", sixteen.View(), ltkit::FORMAT_JPEG), ltkit::LTKIT_ERROR_BITS_PER_PIXEL);
    // JPEG keeps each dimension in 16 bits, so 70000 cannot be written. One row at one bit a pixel
    // keeps the test image itself tiny.
    OwnedImage wide(70000, 1, 1);
    EXPECT_EQ(SaveThrough(kJpegCodec, dir + "b.jpg", wide.View(), ltkit::FORMAT_JPEG), ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE);
    const OwnedImage colour = SmoothImage(24);
    // The image is fine for JPEG here; the refusal comes from the format code, which belongs to
    // another codec.
    EXPECT_EQ(SaveThrough(kJpegCodec, dir + "c.jpg", colour.View(), ltkit::FORMAT_PNG), ltkit::LTKIT_ERROR_SAVE_FORMAT);

    // A handle that cannot be written: codec_contract_test.cpp.
}

// ---------------------------------------------------------------------------------------
// Bad input

std::vector<std::uint8_t> ValidJpeg(bool restarts = false) {
    // The bad files start from this one and have single bytes changed, so each fault stands alone.
    // Restart markers, when asked for, come after each MCU row.
    zqsupport::JpegOptions options;
    options.restartInRows = restarts ? 1 : 0;
    return zqsupport::EncodeJpeg(zqsupport::MakeRamp(64, 64, 3), options);
}

// This is a plain byte search that starts behind the two-byte start marker. In the scan it finds
// real markers only, since a data byte of 0xFF is followed by a stuffed 0. A marker not found
// gives 0, and callers add offsets to the result unchecked, so they must ask for one that is
// there.
std::size_t FindMarker(const std::vector<std::uint8_t>& b, std::uint8_t marker, std::size_t from = 2) {
    for (std::size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    return 0;
}

std::vector<std::uint8_t> Declaring(int width, int height) {
    std::vector<std::uint8_t> b = ValidJpeg();
    // After the two marker bytes come a two-byte length and one byte of precision, which puts the
    // height at offset 5 and the width at 7, high byte first. 65000 is 0xFDE8 and becomes FD, E8.
    // The search for 0xC0 needs a baseline file.
    const std::size_t sof = FindMarker(b, 0xC0);
    b[sof + 5] = std::uint8_t(height >> 8);
    b[sof + 6] = std::uint8_t(height);
    b[sof + 7] = std::uint8_t(width >> 8);
    b[sof + 8] = std::uint8_t(width);
    return b;
}

struct BadInput {
    const char* name;
    std::vector<std::uint8_t> (*make)();
    int describeStatus;  // LTKIT_SUCCESS when only decoding can find the fault
    int decodeStatus;
    // True allows the sink to have been started before the fault was found but does not demand it;
    // false requires that the sink was never touched.
    bool mayBegin;
};

// Faults in the headers are expected from both calls, faults in the scan from the decode alone.
// The cuts must really shorten the file, as resize would otherwise add zeros. The 65000 square
// would need over 12 GB at 24 bits, so it has to be refused before the sink begins.
const BadInput kBadInputs[] = {
    {"zero_bytes", [] { return std::vector<std::uint8_t>{}; }, ltkit::LTKIT_ERROR_FILE_FORMAT, ltkit::LTKIT_ERROR_FILE_FORMAT, false},
    {"start_marker_only", [] { return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}; }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    {"cut_in_tables", [] { auto b = ValidJpeg(); b.resize(FindMarker(b, 0xC4) + 10); return b; }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    {"cut_in_scan", [] { auto b = ValidJpeg(); b.resize(FindMarker(b, 0xDA) + 300); return b; }, ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT, true},
    {"mislabelled_png", [] { return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}; }, ltkit::LTKIT_ERROR_FILE_FORMAT, ltkit::LTKIT_ERROR_FILE_FORMAT, false},
    {"bomb_65000_square", [] { return Declaring(65000, 65000); }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    {"zero_width", [] { return Declaring(0, 64); }, ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT, false},
    // Stuffed 0xFF bytes make a run of one bits, which no Huffman code is.
    {"entropy_data_all_ones", [] {
         auto b = ValidJpeg();
         // The scan header of a three-component file takes 14 bytes with its marker, so offset 20
         // leaves the first six data bytes alone. The 64 bytes overwritten are 32 stuffed pairs,
         // which the decoder reads as 256 one bits in a row.
         const std::size_t scan = FindMarker(b, 0xDA) + 20;
         for (std::size_t i = scan; i < scan + 64; i += 2) {
             b[i] = 0xFF;
             b[i + 1] = 0x00;
         }
         return b;
     }, ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT, true},
    {"restart_marker_out_of_order", [] {
         auto b = ValidJpeg(true);
         // The search begins at the scan so that equal bytes in the tables before it cannot match.
         // Restart markers count from D0 to D7 in turn, so D5 in the place of D1 breaks the
         // sequence while remaining a valid marker.
         const std::size_t rst = FindMarker(b, 0xD1, FindMarker(b, 0xDA));
         b[rst + 1] = 0xD5;
         return b;
     }, ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT, true},
};

std::ostream& operator<<(std::ostream& os, const BadInput& b) { return os << b.name; }

class JpegBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(JpegBadInput, FailsWithItsStatus) {
    const BadInput& bad = GetParam();
    const std::vector<std::uint8_t> file = bad.make();
    const ltkit::ByteSpan span{file.data(), file.size()};
    ltkit::FileDescription description;
    // EXPECT is used here so that a wrong description status does not keep the decode from being
    // checked as well.
    EXPECT_EQ(kJpegCodec.describe(span, 1, &description), bad.describeStatus);
    VectorSink sink;
    EXPECT_EQ(kJpegCodec.decode(span, 1, sink), bad.decodeStatus);
    // A header fault must be found before any output starts, so that a caller does not set up an
    // image for a file that cannot be read.
    if (!bad.mayBegin) {
        EXPECT_FALSE(sink.begun);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JpegBadInput, ::testing::ValuesIn(kBadInputs), RowName());

// Every call keeps its own state: saves and loads on many threads at once give what one
// thread gives, corrupt files included.
TEST(JpegThreads, ConcurrentSavesAndLoadsMatchOneThread) {
    const OwnedImage image = SmoothImage(24);
    const ScratchDir scratch;
    const std::string dir = scratch.Dir();
    // One save and one load on this thread set the standard. The threads are held to the same file
    // bytes, so the encoder has to give identical output for identical input.
    ASSERT_EQ(SaveThrough(kJpegCodec, dir + "one.jpg", image.View(), ltkit::FORMAT_JPEG, 50), ltkit::LTKIT_SUCCESS);
    const std::vector<std::uint8_t> expected = ReadBytes(dir + "one.jpg");
    VectorSink reference;
    ASSERT_EQ(kJpegCodec.decode({expected.data(), expected.size()}, 1, reference), ltkit::LTKIT_SUCCESS);
    // Half of the file still has the start marker but not all of the scan, so its decode has to
    // end in the corrupt status even while good files are decoded beside it.
    std::vector<std::uint8_t> cut = expected;
    cut.resize(cut.size() / 2);

    const std::vector<int> failures = RunConcurrently(kJpegCodec, dir, ".jpg", image.View(), ltkit::FORMAT_JPEG, 50, expected,
                                                      reference, cut, ltkit::LTKIT_ERROR_FILE_CORRUPT);
    // There is one count for each thread, and checking them one by one shows which threads failed.
    for (std::size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace codec_test
