// The TIFF codec through its table entry: decoding files made by libtiff's tools and
// ImageMagick against libtiff's own RGBA reader, round trips of every writable format and
// depth, multi-page appends, the format-27 page file, and damaged input.
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "ltkit/formats.h"
#include "tiff_file.h"
#include "winapi.h"

using namespace tiff_test;
using ltkit::kTiffCodec;

namespace {

// --- fixtures written with libtiff --------------------------------------------------------

struct FixtureShape {
    const char* name;
    std::uint16_t bits;
    std::uint16_t samples;
    std::uint16_t photometric;
    bool alpha = false;  // last sample is associated alpha
};

// At one bit a row takes six bytes with three unused bits, and 16-pixel tiles need a third column
// holding 13 real pixels (45 - 32).
constexpr std::uint32_t kWidth = 45;  // not a multiple of 8 or 16: padding and partial tiles
// With 8-row strips the fifth strip holds 5 rows (37 - 32), and 16-row tiles leave the same 5 rows
// in a third row of tiles, so short final blocks get decoded too.
constexpr std::uint32_t kHeight = 37;

// The two rows with alpha set are 8-bit, and WriteFixture relies on that: its premultiplication
// divides by 255.
const FixtureShape kFixtures[] = {
    {"bilevel", 1, 1, PHOTOMETRIC_MINISBLACK},
    {"bilevel_white", 1, 1, PHOTOMETRIC_MINISWHITE},
    {"gray2", 2, 1, PHOTOMETRIC_MINISBLACK},
    {"gray4", 4, 1, PHOTOMETRIC_MINISBLACK},
    {"gray4_white", 4, 1, PHOTOMETRIC_MINISWHITE},
    {"gray8", 8, 1, PHOTOMETRIC_MINISBLACK},
    {"gray8_white", 8, 1, PHOTOMETRIC_MINISWHITE},
    {"gray12", 12, 1, PHOTOMETRIC_MINISBLACK},
    {"gray16", 16, 1, PHOTOMETRIC_MINISBLACK},
    {"gray16_white", 16, 1, PHOTOMETRIC_MINISWHITE},
    {"palette1", 1, 1, PHOTOMETRIC_PALETTE},
    {"palette2", 2, 1, PHOTOMETRIC_PALETTE},
    {"palette4", 4, 1, PHOTOMETRIC_PALETTE},
    {"palette8", 8, 1, PHOTOMETRIC_PALETTE},
    {"graya8", 8, 2, PHOTOMETRIC_MINISBLACK, true},
    {"rgb8", 8, 3, PHOTOMETRIC_RGB},
    {"rgb16", 16, 3, PHOTOMETRIC_RGB},
    {"rgba8", 8, 4, PHOTOMETRIC_RGB, true},
    {"cmyk8", 8, 4, PHOTOMETRIC_SEPARATED},
};

// Returns a reference into the static table, so the result stays valid for the whole run. An
// unknown name throws, which fails the running test instead of letting a misspelt row use some
// other fixture.
const FixtureShape& Fixture(const std::string& name) {
    for (const auto& f : kFixtures)
        if (name == f.name) return f;
    throw std::runtime_error("no fixture " + name);
}

// Deterministic value from 0 to 2^bits - 1. The twelve-bit test calls it again to work out what it
// expects, so file and expectation change together. At 4 bits, x = 10, y = 3, c = 0 gives 10 + 9 =
// 19, masked with 15 to 3.
std::uint32_t PatternSample(std::uint32_t x, std::uint32_t y, int c, int bits) {
    const std::uint32_t max = (1u << bits) - 1;
    if (bits == 1) return ((x / 3 + y / 2 + (x * y) % 5) % 2);
    // The products may wrap, which is well defined for unsigned values. Depths below 8 ignore v
    // and take a plain gradient.
    const std::uint32_t v = x * 2654435761u ^ (y * 40503u + c * 977u);
    return (bits >= 8 ? (v >> 7) : (x + 3 * y + 5 * c)) & max;
}

// The index counts samples, not pixels. Depths other than 8 and 16 are ORed in bit by bit, so the
// caller has to zero the row first.
void PutSample(std::vector<std::uint8_t>& row, std::size_t index, int bits, std::uint32_t value) {
    if (bits == 8) {
        row[index] = static_cast<std::uint8_t>(value);
        return;
    }
    if (bits == 16) {
        const auto v = static_cast<std::uint16_t>(value);
        // Stored in the machine's own byte order, which libtiff expects in 16-bit scanlines; it
        // swaps by itself when the file uses the other order. The copy avoids an unaligned store.
        std::memcpy(&row[2 * index], &v, 2);
        return;
    }
    // Packs the most significant bit first, across byte borders. At 12 bits, index 1 covers bits
    // 12 to 23: the low half of byte 1 and all of byte 2.
    for (int b = 0; b < bits; ++b) {
        const std::size_t bit = index * bits + b;
        if ((value >> (bits - 1 - b)) & 1) row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    }
}

// An uncompressed, contiguous, stripped file of the fixture; the tools make the variants.
void WriteFixture(const std::string& path, const FixtureShape& spec, float resolution = 300.f,
                  std::uint16_t unit = RESUNIT_INCH) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    // TIFFSetField takes variable arguments and cannot convert them, so a value must already have
    // the type libtiff expects for its tag. The tags come before the first row because they fix
    // the row layout.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolution);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolution);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit);
    if (spec.alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (spec.photometric == PHOTOMETRIC_PALETTE) {
        // A colour map is three arrays of 2^bits 16-bit levels. Multiplying by 257 repeats the
        // 8-bit level in both bytes, so 255 becomes 65535. Entry 1 has red (37 + 20) * 257 =
        // 14649, whose high byte is 57 again.
        const std::size_t n = std::size_t{1} << spec.bits;
        std::vector<std::uint16_t> r(n), g(n), b(n);
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = static_cast<std::uint16_t>(((i * 37 + 20) % 256) * 257);
            g[i] = static_cast<std::uint16_t>(((i * 91 + 7) % 256) * 257);
            b[i] = static_cast<std::uint16_t>(((i * 53 + 200) % 256) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // The size follows from the tags, so it is asked for after they are set: 45 twelve-bit samples
    // take 67.5 bytes, rounded up to 68.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        // PutSample can set bits below 8-bit depth but not clear them, so leftovers of the
        // previous row would mix into this one.
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t alpha = (x * 5 + y * 3) % 256;
            for (int c = 0; c < spec.samples; ++c) {
                std::uint32_t v = PatternSample(x, y, c, spec.bits);
                // A premultiplied colour may not exceed its alpha: 200 at alpha 51 is stored as
                // 200 * 51 / 255 = 40. The last sample is the alpha itself and replaces the
                // pattern value.
                if (spec.alpha) v = c == spec.samples - 1 ? alpha : v * alpha / 255;  // premultiplied
                PutSample(row, static_cast<std::size_t>(x) * spec.samples + c, spec.bits, v);
            }
        }
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
    }
    // Closing writes the directory; until then other readers cannot use the file.
    TIFFClose(tif);
}

// --- decoding through the codec -------------------------------------------------------

struct Decoded {
    int describeStatus = 0;
    int decodeStatus = 0;
    ltkit::FileDescription description;
    VectorSink sink;
};

// Hands the same bytes to describe and then to decode, which runs even if describe failed. Pages
// count from 1. The statuses are left for the caller to judge.
void DecodeFile(const std::string& path, int page, Decoded& out) {
    const auto bytes = ReadBytes(path);
    StderrCapture capture(path + ".stderr");
    out.describeStatus = kTiffCodec.describe(Span(bytes), page, &out.description);
    out.decodeStatus = kTiffCodec.decode(Span(bytes), page, out.sink);
    // By default libtiff prints its messages to stderr. The capture spans both calls and must stay
    // empty whatever statuses they return.
    EXPECT_EQ(capture.Finish(), "") << "the codec printed";
}

// Decodes `path` and checks every pixel against libtiff's RGBA reader.
void ExpectMatchesReference(const std::string& path, int expectedBits, int page = 1) {
    Decoded d;
    DecodeFile(path, page, d);
    ASSERT_EQ(d.describeStatus, ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(d.decodeStatus, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(d.description.image.bitsPerPixel, d.sink.header.bitsPerPixel) << "describe and decode disagree";
    // Zero means that the caller expects no particular depth.
    if (expectedBits) {
        EXPECT_EQ(d.sink.header.bitsPerPixel, expectedBits);
    }
    // Applies when describe reports white, judged by red and blue, at index 1. A two-colour map
    // such as palette1, whose entry 1 is 57, 98, 253, is left out. The OR below is 0 just when
    // both components are 0.
    if (d.sink.header.bitsPerPixel == 1 && d.description.image.palette[1].rgbRed == 255 &&
        d.description.image.palette[1].rgbBlue == 255) {
        EXPECT_EQ(d.sink.header.palette[0].rgbRed | d.sink.header.palette[0].rgbGreen, 0) << "index 0 must be black";
    }
    std::vector<std::uint32_t> reference;
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReferenceRgba(path, page, reference, width, height));
    // Sizes must agree before the pixel loop, which uses positions in ours to index reference.
    ASSERT_EQ(d.sink.header.width, static_cast<std::int32_t>(width));
    ASSERT_EQ(d.sink.header.height, static_cast<std::int32_t>(height));
    auto ours = SinkAsRgba(d.sink);
    const bool alpha = d.sink.header.bitsPerPixel == 32;
    // The codec delivers straight alpha; libtiff's RGBA reader premultiplies it.
    if (alpha) {
        for (std::uint32_t& p : ours) {
            const std::uint32_t a = TIFFGetA(p);
            // Adding 127 rounds to the nearest level: 101 at alpha 128 gives (12928 + 127) / 255 =
            // 51, where plain division would give 50.
            auto premultiplied = [a](std::uint32_t v) { return (v * a + 127) / 255; };
            p = Rgba(premultiplied(TIFFGetR(p)), premultiplied(TIFFGetG(p)), premultiplied(TIFFGetB(p)), a);
        }
    }
    // The loop ends after five differing pixels, so a wholly wrong image still gives a readable
    // report.
    int mismatches = 0;
    for (std::size_t i = 0; i < ours.size() && mismatches < 5; ++i) {
        // Alpha sits in the top byte of libtiff's packed value. It counts for 32-bit results and
        // is masked off for the others.
        const std::uint32_t mask = alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
        if ((ours[i] & mask) != (reference[i] & mask)) {
            ++mismatches;
            // The coordinates are streamed before std::hex and stay decimal. Index 100 at width 45
            // is pixel 10,2.
            ADD_FAILURE() << "pixel " << i % width << "," << i / width << std::hex << ": ours " << ours[i]
                          << " libtiff " << reference[i];
        }
    }
}

struct DecodeCase {
    // Also serves as test name suffix and scratch directory name, so it must be unique and use
    // letters, digits and underscores.
    const char* name;
    const char* fixture;
    const char* command;  // %in and %out replaced; empty: the fixture itself
    int bits;             // depth decode must deliver
    const char* tool;     // program that must be present
};

// gtest uses this to print the case name; without it a failing parameter would appear as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const DecodeCase& c) { return os << c.name; }

// The bits column is the delivered depth, not the stored one: 2-bit samples come out at 4 bits,
// 16-bit gray at 8, 16-bit RGB and CMYK at 24, gray with alpha at 32. The one-strip row asks for
// 100000 rows per strip, more than the 37 there are.
const DecodeCase kDecodeCases[] = {
    {"bilevel_plain", "bilevel", "", 1, ""},
    {"bilevel_min_is_white", "bilevel_white", "", 1, ""},
    {"bilevel_fill_order_2", "bilevel", "tiffcp -f lsb2msb %in %out", 1, "tiffcp"},
    {"bilevel_g3_1d", "bilevel", "tiffcp -c g3:1d %in %out", 1, "tiffcp"},
    {"bilevel_g3_2d", "bilevel_white", "tiffcp -c g3:2d %in %out", 1, "tiffcp"},
    {"bilevel_g3_2d_fill_2", "bilevel", "tiffcp -c g3:2d -f lsb2msb %in %out", 1, "tiffcp"},
    {"bilevel_g4", "bilevel_white", "tiffcp -c g4 %in %out", 1, "tiffcp"},
    {"bilevel_g4_one_strip", "bilevel", "tiffcp -c g4 -r 100000 %in %out", 1, "tiffcp"},
    {"bilevel_tiled_packbits", "bilevel", "tiffcp -t -w 16 -l 16 -c packbits %in %out", 1, "tiffcp"},
    {"bilevel_dithered", "gray8", "tiffdither %in %out", 1, "tiffdither"},
    {"gray2", "gray2", "", 4, ""},
    {"gray4_lzw", "gray4", "tiffcp -c lzw %in %out", 4, "tiffcp"},
    {"gray4_white_big_endian", "gray4_white", "tiffcp -B %in %out", 4, "tiffcp"},
    {"gray8_deflate_predictor", "gray8", "tiffcp -c zip:2 %in %out", 8, "tiffcp"},
    {"gray8_white_packbits", "gray8_white", "tiffcp -c packbits %in %out", 8, "tiffcp"},
    {"gray8_jpeg", "gray8", "tiffcp -c jpeg %in %out", 8, "tiffcp"},
    {"gray8_tiled", "gray8", "tiffcp -t -w 16 -l 32 %in %out", 8, "tiffcp"},
    {"gray8_from_tiff2bw", "rgb8", "tiff2bw %in %out", 8, "tiff2bw"},
    {"gray16", "gray16", "", 8, ""},
    {"gray16_white_big_endian", "gray16_white", "tiffcp -B -c lzw %in %out", 8, "tiffcp"},
    {"palette1", "palette1", "", 1, ""},
    {"palette2", "palette2", "", 4, ""},
    {"palette4_packbits", "palette4", "tiffcp -c packbits %in %out", 4, "tiffcp"},
    {"palette8_lzw", "palette8", "tiffcp -c lzw %in %out", 8, "tiffcp"},
    {"palette8_from_tiffmedian", "rgb8", "tiffmedian %in %out", 8, "tiffmedian"},
    {"gray_alpha8", "graya8", "", 32, ""},
    {"gray_alpha8_separate_lzw", "graya8", "tiffcp -p separate -c lzw %in %out", 32, "tiffcp"},
    {"rgb8_plain", "rgb8", "", 24, ""},
    {"rgb8_lzw_predictor", "rgb8", "tiffcp -c lzw:2 %in %out", 24, "tiffcp"},
    {"rgb8_separate_planes", "rgb8", "tiffcp -p separate %in %out", 24, "tiffcp"},
    {"rgb8_separate_planes_tiled", "rgb8", "tiffcp -p separate -t -w 16 -l 16 -c zip %in %out", 24, "tiffcp"},
    {"rgb8_tiled_big_endian", "rgb8", "tiffcp -B -t -w 32 -l 16 %in %out", 24, "tiffcp"},
    {"rgb8_jpeg_ycbcr", "rgb8", "tiffcp -c jpeg -r 16 %in %out", 24, "tiffcp"},
    {"rgb8_jpeg_rgb", "rgb8", "tiffcp -c jpeg:r %in %out", 24, "tiffcp"},
    {"rgb8_jpeg_tiled", "rgb8", "tiffcp -c jpeg -t -w 16 -l 16 %in %out", 24, "tiffcp"},
    {"rgb16", "rgb16", "", 24, ""},
    {"rgb16_big_endian_lzw", "rgb16", "tiffcp -B -c lzw %in %out", 24, "tiffcp"},
    {"magick_16_bit_planes_msb", "rgb16", "convert %in -endian MSB -interlace plane %out", 24, "convert"},
    {"rgba8", "rgba8", "", 32, ""},
    {"rgba8_separate_deflate", "rgba8", "tiffcp -p separate -c zip %in %out", 32, "tiffcp"},
    {"cmyk8", "cmyk8", "", 24, ""},
    {"cmyk8_separate_lzw", "cmyk8", "tiffcp -p separate -c lzw %in %out", 24, "tiffcp"},
    {"magick_lzw", "rgb8", "convert %in -compress lzw %out", 24, "convert"},
    {"magick_planes", "rgb8", "convert %in -interlace plane -compress zip %out", 24, "convert"},
    {"magick_tiles_msb", "rgb8", "convert %in -endian MSB -define tiff:tile-geometry=16x16 %out", 24, "convert"},
    {"magick_16_bit", "rgb8", "convert %in -depth 16 %out", 24, "convert"},
    {"magick_cmyk", "rgb8", "convert %in -colorspace cmyk %out", 24, "convert"},
    {"magick_palette", "palette8", "convert %in -type palette %out", 8, "convert"},
    {"magick_gray", "gray8", "convert %in -colorspace gray -depth 8 %out", 8, "convert"},
    {"magick_g4", "bilevel", "convert %in -compress group4 %out", 1, "convert"},
    {"magick_fax", "bilevel", "convert %in -compress fax %out", 1, "convert"},
    {"magick_jpeg", "rgb8", "convert %in -compress jpeg %out", 24, "convert"},
    {"magick_lab", "rgb8", "convert %in -colorspace Lab -depth 8 %out", 24, "convert"},
    {"magick_ycbcr_plain", "rgb8", "convert %in -colorspace YCbCr %out", 24, "convert"},
    {"magick_ycbcr_jpeg", "rgb8", "convert %in -colorspace YCbCr -compress jpeg %out", 24, "convert"},
};

class TiffDecode : public ::testing::TestWithParam<DecodeCase> {};

// Both readers get the same final file, so lossy steps such as JPEG or a colour conversion do no
// harm: the reference is libtiff's view of the converted file, not the pattern that went in.
TEST_P(TiffDecode, PixelsEqualLibtiffsOwnReading) {
    const DecodeCase& c = GetParam();
    // A missing tool fails the case instead of skipping it, so coverage cannot shrink unnoticed.
    if (*c.tool) {
        ASSERT_TRUE(HaveTool(c.tool)) << c.tool << " is not installed";
    }
    ScratchDir dir(c.name);
    const std::string in = dir.File("in.tif");
    WriteFixture(in, Fixture(c.fixture));
    std::string path = in;
    if (*c.command) {
        path = dir.File("out.tif");
        std::string command = c.command;
        // The percent sign keeps the pattern from matching the letters inside -interlace.
        command = std::regex_replace(command, std::regex("%in"), zqsupport::ShellQuotePath(in));
        command = std::regex_replace(command, std::regex("%out"), zqsupport::ShellQuotePath(path));
        ASSERT_EQ(RunTool(command), 0) << command;
    }
    ExpectMatchesReference(path, c.bits);
}

// The lambda replaces gtest's running numbers with row names, so a test filter still fits after
// rows are added.
INSTANTIATE_TEST_SUITE_P(Variants, TiffDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TiffDecodeInfo, ResolutionInDotsPerInchFromInchOrCentimetre) {
    ScratchDir dir("resolution");
    // 118.11 dots per centimetre is 118.11 * 2.54 = 299.9994 per inch, so 300 calls for rounding,
    // not truncation. With no unit the value says nothing about physical size, and 0 is expected
    // instead of 72.
    struct {
        float value;
        std::uint16_t unit;
        int dpi;
    } const cases[] = {{300.f, RESUNIT_INCH, 300}, {118.11f, RESUNIT_CENTIMETER, 300}, {72.f, RESUNIT_NONE, 0}};
    for (const auto& c : cases) {
        const std::string path = dir.File("r.tif");
        WriteFixture(path, Fixture("gray8"), c.value, c.unit);
        Decoded d;
        DecodeFile(path, 1, d);
        ASSERT_EQ(d.describeStatus, ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(d.description.image.xResolution, c.dpi) << c.value << " unit " << c.unit;
        EXPECT_EQ(d.description.image.yResolution, c.dpi);
        EXPECT_EQ(d.sink.header.xResolution, c.dpi);
        EXPECT_EQ(d.description.formatCode, ltkit::FORMAT_TIFF);
    }
}

TEST(TiffDecodeInfo, EveryPageOfAMultiPageFile) {
    ASSERT_TRUE(HaveTool("tiffcp")) << "tiffcp is not installed";
    ScratchDir dir("pages");
    const char* names[] = {"bilevel", "palette8", "rgb8"};
    for (const char* n : names) WriteFixture(dir.File(std::string(n) + ".tif"), Fixture(n));
    const std::string joined = dir.File("joined.tif");
    const auto file = [&](const std::string& name) { return zqsupport::ShellQuotePath(dir.File(name)); };
    // Page 1 is coded as G4 before joining. The second tiffcp names no compression and keeps that
    // of its inputs, so page 1 alone is compressed, as the formatCode check below expects.
    ASSERT_EQ(RunTool("tiffcp -c g4 " + file("bilevel.tif") + " " + file("g4.tif")), 0);
    ASSERT_EQ(RunTool("tiffcp " + file("g4.tif") + " " + file("palette8.tif") + " " + file("rgb8.tif") + " " +
                      zqsupport::ShellQuotePath(joined)),
              0);
    const int bits[] = {1, 8, 24};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        Decoded d;
        DecodeFile(joined, page, d);
        EXPECT_EQ(d.description.pageCount, 3);
        EXPECT_EQ(d.description.formatCode, page == 1 ? ltkit::FORMAT_TIFF_COMPRESSED : ltkit::FORMAT_TIFF);
        // Compares with libtiff at the same page number; a codec stuck on page 1 would fail on
        // depth.
        ExpectMatchesReference(joined, bits[page - 1], page);
    }
    const auto bytes = ReadBytes(joined);
    ltkit::FileDescription description;
    VectorSink sink;
    // Three pages exist: 4 lies just past the end, and 0 further down just before the start.
    EXPECT_EQ(kTiffCodec.describe(Span(bytes), 4, &description), ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    EXPECT_EQ(kTiffCodec.decode(Span(bytes), 4, sink), ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    EXPECT_EQ(kTiffCodec.describe(Span(bytes), 0, &description), ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    // A refused page must leave the sink untouched.
    EXPECT_EQ(sink.begins, 0);
}

TEST(TiffDecodeInfo, TwelveBitGrayScalesToEightBits) {
    // libtiff's RGBA reader does not take 12-bit samples: the expectation is the scaling.
    ScratchDir dir("gray12");
    const std::string path = dir.File("g12.tif");
    WriteFixture(path, Fixture("gray12"));
    Decoded d;
    DecodeFile(path, 1, d);
    ASSERT_EQ(d.decodeStatus, ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(d.sink.header.bitsPerPixel, 8);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // The division truncates: 2048 * 255 / 4095 is 127.53 and gives 127. The comparison is
            // exact, so the codec has to cut off the same way.
            const auto level = static_cast<std::uint8_t>(PatternSample(x, y, 0, 12) * 255 / 4095);
            ASSERT_EQ(DibPixel(d.sink.header, d.sink.pixels.data() + y * d.sink.stride, x),
                      Rgba(level, level, level))
                << x << "," << y;
        }
}

TEST(TiffDecodeInfo, AnA0PageAt1200DpiInOneGroup4StripLoads) {
    // The largest bilevel scan the toolkit takes, as scanners write it: one strip. Rows
    // are decoded one by one, so no strip-sized buffer stands beside the bitmap.
    ScratchDir dir("a0");
    const std::string path = dir.File("a0.tif");
    // A0 is 841 by 1189 mm, and 841 / 25.4 * 1200 is 39732. With rows padded to 4968 bytes the
    // bitmap takes about 279 million bytes.
    const std::uint32_t width = 39732, height = 56173;
    zqsupport::TiffPage page = zqsupport::OneBitTiffPage(width, height, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    // Has to stay in step with page.rows, which draws the same bands, lines and diagonal.
    auto black = [](std::uint32_t x, std::uint32_t y) { return (y % 1000 < 3) || (x % 4000 < 2) || x == y; };
    // Makes one packed row from its number, so the test never holds the whole page. A set bit is
    // black because the page is min-is-white.
    page.rows = [width](std::uint32_t y, std::uint8_t* row) {
        std::fill(row, row + (width + 7) / 8, y % 1000 < 3 ? 0xFF : 0);
        auto set = [row](std::uint32_t x) { row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); };
        for (std::uint32_t x = 0; x < width; x += 4000) set(x), set(x + 1);
        // The page is taller than wide; from row 39732 on, a diagonal pixel would land beyond the
        // row.
        if (y < width) set(y);
    };
    ASSERT_TRUE(zqsupport::WriteTiff(path, {page}));

    Decoded d;
    DecodeFile(path, 1, d);
    ASSERT_EQ(d.decodeStatus, ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(d.sink.header.bitsPerPixel, 1);
    // Samples the edges instead of all 2.2 billion pixels: rows 999 and 1003 lie just outside a
    // band, and columns 3999 and 4000 on either side of a line's start.
    for (std::uint32_t y : {0u, 1u, 999u, 1000u, 1002u, 1003u, 30000u, height - 1})
        for (std::uint32_t x : {0u, 1u, 2u, 777u, 3999u, 4000u, 30000u, width - 1}) {
            const std::uint8_t* line = d.sink.pixels.data() + static_cast<std::size_t>(y) * d.sink.stride;
            // The leftmost pixel is the top bit: x = 777 is in byte 97, shifted right by 6.
            const bool isBlack = ((line[x / 8] >> (7 - x % 8)) & 1) == 0;  // index 0 is black
            ASSERT_EQ(isBlack, black(x, y)) << x << "," << y;
        }
}

TEST(TiffSniff, ClassicAndBigTiffInBothByteOrders) {
    // Bytes 2 and 3 hold the version in the byte order that the first two name: 42 for classic
    // TIFF, 43 for BigTIFF. The mixed header has a good version but no valid order mark.
    const std::uint8_t ii[] = {'I', 'I', 42, 0}, mm[] = {'M', 'M', 0, 42}, big[] = {'I', 'I', 43, 0},
                       bmp[] = {'B', 'M', 0, 0}, mixed[] = {'I', 'M', 42, 0};
    EXPECT_TRUE(kTiffCodec.sniff(ii, 4));
    EXPECT_TRUE(kTiffCodec.sniff(mm, 4));
    EXPECT_TRUE(kTiffCodec.sniff(big, 4));
    EXPECT_FALSE(kTiffCodec.sniff(bmp, 4));
    EXPECT_FALSE(kTiffCodec.sniff(mixed, 4));
    // Three bytes cut the version in half, so even a genuine header is refused.
    EXPECT_FALSE(kTiffCodec.sniff(ii, 3));
}

}  // namespace
