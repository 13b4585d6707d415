// The toolkit's PDF format on PDFs written here object by object: every sample layout,
// colour space, /Decode and mask it delivers (pixels checked one by one), CCITT, JBIG2 and
// JPEG 2000 coding, and hostile files, which end in a negative status (those that would take
// gigabytes are pdf_bounds_test's, under a memory limit).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "file/file_api.h"
#include "hostile_pdf.h"
#include "jpeg_file.h"
#include "kernel/bitmap_record.h"
#include "outside_shell.h"
#include "support/toolkit_test_support.h"
#include "tiff_file.h"

using namespace ltkit_test;

namespace {

using Bytes = std::vector<std::uint8_t>;
using zqsupport::BuildObjectPdf;
using zqsupport::Deflated;
using zqsupport::OneImagePdf;
using zqsupport::PdfStreamObject;

// Builds small PDF files as strings, loads them through the toolkit and compares depth, resolution
// and pixels with expected values. BuildPdf numbers the objects and writes the cross-reference
// table, Stream and ImagePdf supply the usual objects around one image, and Load writes the result
// to a temporary file and calls FileInfo and LoadFile on it. Tables of cases then vary the image
// dictionary and the coded data. Fax data comes from libtiff, JPEG 2000 data from ImageMagick and
// encrypted files from qpdf, so those tools must be present. Malformed files have to end in a
// negative status.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Hex(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Reading the bytes as unsigned keeps c >> 4 within 0 to 15; with a signed char, 0xFF would
    // give a negative index.
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    // The closing > is the end-of-data mark of ASCIIHexDecode.
    return out + ">";
}

// What one trip through the toolkit gave. Both statuses are stored and not asserted, so the same
// loader serves tests that expect success and tests that expect failure; shape and colours stay at
// their defaults unless the load succeeds.
struct Loaded {
    int status = 0;
    int infoStatus = 0;
    FileInfoRecord info{};
    Shape shape{};
    std::vector<std::uint32_t> colours;  // 0x00RRGGBB, rows from the top
};

Loaded Load(const std::string& pdf) {
    TempDir dir;
    const std::string path = dir.path("in.pdf");
    WriteBytes(path, Bytes(pdf.begin(), pdf.end()));
    Loaded out;
    out.info.structSize = sizeof out.info;
    // FileInfo runs on its own before the load, so a test can compare the depth and resolution it
    // reports with what LoadFile then delivers.
    out.infoStatus = ltkit::FileInfo(Wide(path).c_str(), &out.info, sizeof out.info, 0, nullptr);
    BitmapRecord bitmap{};
    out.status = ltkit::LoadFile(Wide(path).c_str(), &bitmap, sizeof bitmap, 0, ORDER_BGRORGRAY, 3, nullptr, nullptr,
                                 nullptr, nullptr);
    if (out.status == ltkit::LTKIT_SUCCESS) {
        out.shape = ShapeOf(bitmap);
        out.colours = Colours(bitmap);
    }
    // After a failed load the record may hold no image; FreeRecord accepts that, so one call
    // serves both outcomes.
    ltkit::FreeRecord(&bitmap);
    return out;
}

// --- sample layouts, colour spaces, /Decode, masks ----------------------------------------

struct SampleCase {
    const char* name;
    std::string dictionary;  // after /Subtype /Image: /Width 4 /Height 2 ... and the filter
    std::string data;
    int bits;                // the depth delivered (and reported)
    std::vector<std::uint32_t> colours;
};

// Without this gtest would print a case as raw bytes in its messages.
void PrintTo(const SampleCase& c, std::ostream* out) { *out << c.name; }

const std::uint32_t W = 0xFFFFFF, K = 0x000000;

// An Indexed RGB space of `entries` colours, entry i being PaletteColour(i, entries), and
// the image of one pixel of every index in turn.
std::uint32_t PaletteColour(int i, int entries) {
    const int step = 256 / entries;
    return std::uint32_t(i * step) << 16 | std::uint32_t(255 - i * step) << 8 | std::uint32_t(i * 37 % 256);
}

SampleCase EveryIndex(const char* name, int bits) {
    const int entries = 1 << bits;
    std::string table, samples;
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < entries; ++i) {
        const std::uint32_t c = PaletteColour(i, entries);
        table += {char(c >> 16), char(c >> 8), char(c)};
        colours.push_back(c);
    }
    for (int i = 0; i < entries; i += 8 / bits) samples += char(bits == 8 ? i : i << 4 | (i + 1));
    return {name,
            "/Width " + std::to_string(entries) + " /Height 1 /BitsPerComponent " + std::to_string(bits) +
                " /ColorSpace [/Indexed /DeviceRGB " + std::to_string(entries - 1) + " <" + Hex(table) + "]",
            samples, bits, colours};
}

std::vector<SampleCase> SampleCases() {
    const std::string gray8 = std::string("\x00\x40\x80\xFF\x10\x20\x30\x40", 8);
    const std::vector<std::uint32_t> gray8Colours = {0x000000, 0x404040, 0x808080, 0xFFFFFF,
                                                     0x101010, 0x202020, 0x303030, 0x404040};
    // PNG predictor "Up" on 4-byte rows: row 2 is stored as its difference from row 1.
    const std::string upRows = std::string("\x02\x00\x40\x80\xFF\x02\x10\xE0\xB0\x41", 10);
    return {
        {"gray8", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", gray8, 8, gray8Colours},
        {"gray8_flate_png_predictor",
         "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode "
         "/DecodeParms << /Predictor 12 /Columns 4 >>",
         Deflated(upRows), 8, gray8Colours},
        {"gray8_hex_then_flate", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                 "/Filter [/ASCIIHexDecode /FlateDecode]",
         Hex(Deflated(gray8)), 8, gray8Colours},
        {"gray8_run_length", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode",
         std::string("\x07\x00\x40\x80\xFF\x10\x20\x30\x40\x80", 10), 8, gray8Colours},
        {"gray1", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1",
         std::string("\xA0\x50", 2), 1, {W, K, W, K, K, W, K, W}},
        {"gray1_decode_inverted", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
         std::string("\xA0\x50", 2), 1, {K, W, K, W, W, K, W, K}},
        {"stencil_mask", "/Width 4 /Height 2 /ImageMask true", std::string("\xA0\x50", 2), 1, {W, K, W, K, K, W, K, W}},
        {"stencil_mask_painting_ones", "/Width 4 /Height 2 /ImageMask true /Decode [1 0]", std::string("\xA0\x50", 2), 1,
         {K, W, K, W, W, K, W, K}},
        {"gray2", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 2",
         std::string("\x1B\xE4", 2), 4, {0x000000, 0x555555, 0xAAAAAA, W, W, 0xAAAAAA, 0x555555, 0x000000}},
        {"gray4", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4",
         std::string("\x0F\x58\xF0\x11", 4), 4, {K, W, 0x555555, 0x888888, W, K, 0x111111, 0x111111}},
        {"gray16", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 16",
         std::string("\x00\x00\xFF\xFF\x80\x00\x40\x40\x00\x00\x00\x00\x00\x00\x00\x00", 16), 8,
         {K, W, 0x808080, 0x404040, K, K, K, K}},
        {"rgb8", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         std::string("\xFF\x00\x00\x00\x80\xFF", 6), 24, {0xFF0000, 0x0080FF}},
        {"rgb16", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16",
         std::string("\xFF\xFF\x80\x00\x00\x00", 6), 24, {0xFF8000}},
        {"rgb4", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4", std::string("\xF8\x00", 2), 24,
         {0xFF8800}},
        {"cmyk8", "/Width 3 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
         std::string("\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\x00\xFF", 12), 24, {W, 0x00FFFF, K}},
        {"cmyk8_decode_inverted",
         "/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0]",
         std::string("\x00\xFF\xFF\xFF", 4), 24, {0x00FFFF}},
        {"icc_based_rgb", "/Width 1 /Height 1 /ColorSpace [/ICCBased 6 0 R] /BitsPerComponent 8",
         std::string("\x10\x20\x30", 3), 24, {0x102030}},
        {"indexed_rgb", "/Width 4 /Height 1 /ColorSpace [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] /BitsPerComponent 2",
         std::string("\x1B", 1), 4, {0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF}},
        {"indexed_gray_stream", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 7 0 R] /BitsPerComponent 8",
         std::string("\x01\x00", 2), 8, {0x202020, 0xE0E0E0}},
        // Every index of full palettes: sample s is index s, without rounding to a neighbour.
        EveryIndex("indexed_rgb_16_colours", 4),
        EveryIndex("indexed_rgb_256_colours", 8),
    };
}

class PdfSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(PdfSampleTest, DeliversThePixelsAtTheReportedDepth) {
    const SampleCase& c = GetParam();
    const Loaded loaded = Load(OneImagePdf(c.dictionary, c.data,
                                        {PdfStreamObject("/N 3", "icc profile bytes"), PdfStreamObject("", std::string("\xE0\x20", 2))}));
    ASSERT_EQ(loaded.infoStatus, ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.info.bitsPerPixel, c.bits);
    EXPECT_EQ(loaded.shape.bits, c.bits) << "the depth reported is the depth delivered";
    EXPECT_EQ(loaded.info.pageCount, 1);
    EXPECT_EQ(loaded.info.xResolution, loaded.shape.width) << "drawn one inch wide";
    EXPECT_EQ(loaded.colours, c.colours);
}

// The case's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, PdfSampleTest, ::testing::ValuesIn(SampleCases()),
                         [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// --- soft masks ----------------------------------------------------------------------------

// An image with a /SMask (object 6) is laid over white by its alpha, as wherever the toolkit
// drops alpha: palette images take the depth that holds the blended levels (8-bit gray or
// 24-bit colour), and a mask of another size is stretched over the image.
struct SoftMaskCase {
    const char* name;
    std::string image;  // dictionary after /Subtype /Image, without /SMask
    std::string data;
    std::string mask;  // the mask's dictionary and data
    std::string maskData;
    int bits;
    std::vector<std::uint32_t> colours;
};

void PrintTo(const SoftMaskCase& c, std::ostream* out) { *out << c.name; }

std::vector<SoftMaskCase> SoftMaskCases() {
    const std::string gray8 = "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 ";
    const std::string rgb = "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string redBlue = std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    // 0 over white at alpha 0x80: (0 * 128 + 255 * 127 + 127) / 255 = 127.
    return {
        {"rgb_opaque_and_clear",
         rgb,
         redBlue,
         gray8 + "/Width 2 /Height 1",
         std::string("\xFF\x00", 2),
         24,
         {0xFF0000, 0xFFFFFF}},
        {"rgb_half",
         rgb,
         redBlue,
         gray8 + "/Width 2 /Height 1",
         std::string("\x80\x80", 2),
         24,
         {0xFF7F7F, 0x7F7FFF}},
        {"gray_stays_gray",
         "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
         std::string("\x00\x80", 2),
         gray8 + "/Width 2 /Height 1",
         std::string("\x80\xFF", 2),
         8,
         {0x7F7F7F, 0x808080}},
        {"bilevel_becomes_gray",
         "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1",
         std::string("\x00", 1),
         "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 1 "
         "/Width 2 /Height 1",
         std::string("\x80", 1),
         8,
         {0x000000, 0xFFFFFF}},
        {"indexed_becomes_colour",
         "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <0000FF00FF00>] /BitsPerComponent 8",
         std::string("\x00\x01", 2),
         gray8 + "/Width 2 /Height 1",
         std::string("\xFF\x80", 2),
         24,
         {0x0000FF, 0x7FFF7F}},
        {"smaller_mask_stretched",
         "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         std::string(12, '\0'),
         gray8 + "/Width 1 /Height 2",
         std::string("\x00\xFF", 2),
         24,
         {0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000}},
        {"mask_decode_inverted",
         rgb,
         redBlue,
         gray8 + "/Width 2 /Height 1 /Decode [1 0]",
         std::string("\xFF\x00", 2),
         24,
         {0xFFFFFF, 0x0000FF}},
    };
}

class PdfSoftMaskTest : public ::testing::TestWithParam<SoftMaskCase> {};

TEST_P(PdfSoftMaskTest, LaysTheImageOverWhite) {
    const SoftMaskCase& c = GetParam();
    const Loaded loaded =
        Load(OneImagePdf(c.image + " /SMask 6 0 R", c.data, {PdfStreamObject(c.mask, c.maskData)}));
    ASSERT_EQ(loaded.infoStatus, ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.info.bitsPerPixel, c.bits);
    EXPECT_EQ(loaded.shape.bits, c.bits) << "the depth reported is the depth delivered";
    EXPECT_EQ(loaded.colours, c.colours);
}

INSTANTIATE_TEST_SUITE_P(Masks, PdfSoftMaskTest, ::testing::ValuesIn(SoftMaskCases()),
                         [](const ::testing::TestParamInfo<SoftMaskCase>& info) {
                             return std::string(info.param.name);
                         });

// mupdf draws the same pixels: each of the two image pixels fills half of a 72 x 72 page
// at 72 dpi, so the centre of each half is that pixel laid over the white page.
TEST(PdfSoftMask, MupdfDrawsTheSamePixels) {
    ASSERT_TRUE(zqsupport::HaveNativeTool("mutool")) << "mutool (mupdf-tools) is not installed";
    for (const SoftMaskCase& c : SoftMaskCases()) {
        if (c.colours.size() != 2) continue;
        TempDir dir;
        const std::string pdf = dir.path("masked.pdf");
        const std::string ppm = dir.path("masked.ppm");
        const std::string bytes =
            OneImagePdf(c.image + " /SMask 6 0 R", c.data, {PdfStreamObject(c.mask, c.maskData)});
        WriteBytes(pdf, Bytes(bytes.begin(), bytes.end()));
        ASSERT_EQ(zqsupport::RunShell("mutool draw -q -r 72 -c rgb -o " + zqsupport::ShellQuotePath(ppm) +
                                      " " + zqsupport::ShellQuotePath(pdf) + " 1 2>&1")
                      .status,
                  0);
        std::ifstream in(ppm, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maximum = 0;
        in >> magic >> width >> height >> maximum;
        in.get();
        std::vector<char> pixels(std::size_t(width) * height * 3);
        in.read(pixels.data(), std::streamsize(pixels.size()));
        ASSERT_TRUE(in && magic == "P6" && width == 72 && height == 72) << c.name;
        for (int x = 0; x < 2; ++x) {
            const std::size_t at = (std::size_t(36) * 72 + std::size_t(18 + 36 * x)) * 3;
            const std::uint32_t drawn = std::uint32_t(std::uint8_t(pixels[at])) << 16 |
                                        std::uint32_t(std::uint8_t(pixels[at + 1])) << 8 |
                                        std::uint8_t(pixels[at + 2]);
            EXPECT_LE(std::abs(int(drawn >> 16) - int(c.colours[std::size_t(x)] >> 16)), 1)
                << c.name << " " << x;
            EXPECT_LE(std::abs(int((drawn >> 8) & 255) - int((c.colours[std::size_t(x)] >> 8) & 255)), 1)
                << c.name;
            EXPECT_LE(std::abs(int(drawn & 255) - int(c.colours[std::size_t(x)] & 255)), 1) << c.name;
        }
    }
}

// A mask that is no gray image is refused, never drawn as something else.
TEST(PdfSoftMask, AColourMaskIsRefused) {
    const Loaded loaded = Load(OneImagePdf(
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R", std::string("\x00", 1),
        {PdfStreamObject("/Type /XObject /Subtype /Image /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Width 1 /Height 1",
                         std::string(3, '\0'))}));
    EXPECT_LT(loaded.status, 0);
}

// --- CCITT and JBIG2 -----------------------------------------------------------------------

constexpr int kBilevelWidth = 40;
constexpr int kBilevelHeight = 12;

// Mixes short and long runs for the fax coders. Runs of three pixels shift with the row, so (0, 0)
// and (3, 3) are black and (3, 0) is white; row 5 is black from x = 9 to the end. Column 39 is
// black in every row, so a row cut short or shifted by one pixel shows up in the comparison.
bool PatternBlack(int x, int y) { return ((x / 3 + y) % 4 == 0) || (y == 5 && x > 8) || x == 39; }

std::vector<std::uint32_t> PatternColours() {
    std::vector<std::uint32_t> colours;
    for (int y = 0; y < kBilevelHeight; ++y)
        for (int x = 0; x < kBilevelWidth; ++x) colours.push_back(PatternBlack(x, y) ? K : W);
    return colours;
}

// The pattern coded by libtiff (1 bits black, as fax coding has it); the raw strip.
std::string FaxCoded(std::uint16_t compression, std::uint32_t t4Options) {
    TempDir dir;
    const std::string path = dir.path("fax.tif");
    zqsupport::TiffPage page = zqsupport::OneBitTiffPage(kBilevelWidth, kBilevelHeight, PHOTOMETRIC_MINISWHITE, compression);
    // These options belong to Group 3 alone; for Group 4 the argument is ignored.
    if (compression == COMPRESSION_CCITTFAX3) page.group3Options = t4Options;
    page.rows = [](std::uint32_t y, std::uint8_t* row) {
        // The row is cleared first because the loop only sets bits. Pixels go in from the high
        // bit: x = 9 sets 0x40 in byte 1.
        std::fill(row, row + (kBilevelWidth + 7) / 8, std::uint8_t{0});
        for (int x = 0; x < kBilevelWidth; ++x)
            if (PatternBlack(x, static_cast<int>(y))) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    };
    // Failures come back as an empty string, since the cases are built while gtest registers its
    // tests, before one is running. DecodesThePage asserts that the data is not empty.
    if (!zqsupport::WriteTiff(path, {page})) return {};
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return {};
    // The raw strip is the fax code without the TIFF around it, as a PDF stream wants it. Only
    // strip 0 is read, so the whole pattern has to be written as one strip.
    std::string raw(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)), '\0');
    TIFFReadRawStrip(tif, 0, &raw[0], static_cast<tmsize_t>(raw.size()));
    TIFFClose(tif);
    return raw;
}

std::string Be32(std::uint32_t v) {
    // Most significant byte first: 300 becomes 00 00 01 2C. The braces build a string of exactly
    // four characters, so zero bytes are kept.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// An embedded JBIG2 stream: page information, one immediate lossless generic region coded
// with MMR (Group 4 rows, 1 black), end of page.
std::string Jbig2Mmr(const std::string& mmr) {
    // Each segment starts with 11 bytes: a 4-byte number, the type, a byte for referred segments
    // (none here), the page number 1 and a 4-byte data length. The types 48, 39 and 49 appear
    // below as 0x30, 0x27 and 0x31.
    std::string s;
    // Segment 0: page information (type 48), 19 bytes.
    s += Be32(0) + '\x30' + '\x00' + '\x01' + Be32(19);
    // These fields must add up to the 19 announced above: four 4-byte values, one flags byte and
    // two bytes of striping information.
    s += Be32(kBilevelWidth) + Be32(kBilevelHeight) + Be32(0) + Be32(0) + '\x00' + std::string("\x00\x00", 2);
    // Segment 1: immediate lossless generic region (type 39).
    const std::string region = Be32(kBilevelWidth) + Be32(kBilevelHeight) + Be32(0) + Be32(0) + '\x00' + '\x01';
    // The announced length covers the 18 region bytes (four 4-byte values and two flag bytes) plus
    // the coded rows. The last region byte, 1, selects MMR coding.
    s += Be32(1) + '\x27' + '\x00' + '\x01' + Be32(static_cast<std::uint32_t>(region.size() + mmr.size()));
    s += region + mmr;
    // Segment 2: end of page (type 49).
    s += Be32(2) + '\x31' + '\x00' + '\x01' + Be32(0);
    return s;
}

struct BilevelCase {
    const char* name;
    std::string dictionary;
    std::string data;
    bool inverted;  // the pattern's black shows white
    bool jbig2 = false;
};

// Whether the build decodes JBIG2 (the CMake option ZQ_JBIG2); without it such an image is
// refused with its own status, and its page is still described.
constexpr bool kJbig2Built = LTKIT_TEST_JBIG2_BUILT != 0;

void PrintTo(const BilevelCase& c, std::ostream* out) { *out << c.name; }

std::vector<BilevelCase> BilevelCases() {
    const std::string size = "/Width 40 /Height 12 ";
    const std::string ccitt = size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode ";
    const std::string g4 = FaxCoded(COMPRESSION_CCITTFAX4, 0);
    return {
        {"group4", ccitt + "/DecodeParms << /K -1 /Columns 40 /Rows 12 >>", g4, false},
        {"group4_black_is_1", ccitt + "/DecodeParms << /K -1 /Columns 40 /BlackIs1 true >>", g4, true},
        {"group4_decode_inverted", ccitt + "/Decode [1 0] /DecodeParms << /K -1 /Columns 40 >>", g4, true},
        {"group4_as_mask", size + "/ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 40 >>", g4,
         false},
        {"group3_1d", ccitt + "/DecodeParms << /K 0 /Columns 40 /Rows 12 >>", FaxCoded(COMPRESSION_CCITTFAX3, 0),
         false},
        {"group3_1d_byte_aligned", ccitt + "/DecodeParms << /K 0 /Columns 40 /EncodedByteAlign true /EndOfLine true >>",
         FaxCoded(COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS), false},
        {"group3_2d", ccitt + "/DecodeParms << /K 4 /Columns 40 >>",
         FaxCoded(COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING), false},
        {"group4_after_flate", size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter [/FlateDecode /CCITTFaxDecode] "
                               "/DecodeParms [null << /K -1 /Columns 40 >>]",
         Deflated(g4), false},
        {"jbig2_mmr", size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode", Jbig2Mmr(g4),
         false, true},
    };
}

class PdfBilevelTest : public ::testing::TestWithParam<BilevelCase> {};

TEST_P(PdfBilevelTest, DecodesThePage) {
    const BilevelCase& c = GetParam();
    ASSERT_FALSE(c.data.empty()) << "libtiff coded the pattern";
    const Loaded loaded = Load(OneImagePdf(c.dictionary, c.data));
    if (c.jbig2 && !kJbig2Built) {
        EXPECT_EQ(loaded.status, ltkit::LTKIT_ERROR_CODING_NOT_BUILT);
        ASSERT_EQ(loaded.infoStatus, ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(loaded.info.width, kBilevelWidth);
        return;
    }
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.shape.bits, 1);
    std::vector<std::uint32_t> expected = PatternColours();
    if (c.inverted)
        for (std::uint32_t& colour : expected) colour ^= 0xFFFFFF;
    EXPECT_EQ(loaded.colours, expected);
}

INSTANTIATE_TEST_SUITE_P(Codings, PdfBilevelTest, ::testing::ValuesIn(BilevelCases()),
                         [](const ::testing::TestParamInfo<BilevelCase>& info) { return std::string(info.param.name); });

// --- JPEG 2000 -----------------------------------------------------------------------------

struct JpxCase {
    const char* name;
    const char* extension;     // what the machine's ImageMagick writes: j2k a bare codestream, jp2 the file format
    int components;            // 1 gray, 3 RGB
    int maximum;               // the netpbm source's largest sample: 255, or 65535 (16-bit samples)
    std::string colourSpace;   // the image dictionary's entries; without them the codestream tells
};

void PrintTo(const JpxCase& c, std::ostream* out) { *out << c.name; }

class PdfJpxTest : public ::testing::TestWithParam<JpxCase> {};

// ImageMagick codes a netpbm image without loss (OpenJPEG's reversible wavelet); the page
// delivers its samples, 16-bit ones scaled to 8 bits.
TEST_P(PdfJpxTest, DeliversTheLosslesslyCodedSamples) {
    const JpxCase& c = GetParam();
    const int width = 9, height = 5;
    std::string pnm = std::string(c.components == 3 ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
                      std::to_string(height) + "\n" + std::to_string(c.maximum) + "\n";
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t colour = 0;
            for (int k = 0; k < c.components; ++k) {
                const int v = ((x * 7 + y * 13 + k * 5) * 1237) % (c.maximum + 1);
                if (c.maximum > 255) pnm += static_cast<char>(v >> 8);
                pnm += static_cast<char>(v & 0xFF);
                const auto sample = static_cast<std::uint32_t>((v * 255 + c.maximum / 2) / c.maximum);
                colour = c.components == 3 ? colour << 8 | sample : sample * 0x010101u;
            }
            expected.push_back(colour);
        }
    }
    TempDir dir;
    const std::string source = dir.path("source.pnm");
    const std::string coded = dir.path(std::string("coded.") + c.extension);
    WriteBytes(source, Bytes(pnm.begin(), pnm.end()));
    ASSERT_EQ(zqsupport::RunShell("convert " + zqsupport::ShellQuotePath(source) + " " +
                                  zqsupport::ShellQuotePath(coded)).status, 0)
        << "ImageMagick codes the JPEG 2000 image";
    const Loaded loaded = Load(OneImagePdf("/Width 9 /Height 5 /Filter /JPXDecode " + c.colourSpace,
                                        Str(ReadBytes(coded))));
    ASSERT_EQ(loaded.infoStatus, ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.info.bitsPerPixel, c.components * 8);
    EXPECT_EQ(loaded.shape.bits, c.components * 8);
    EXPECT_EQ(loaded.colours, expected);
}

INSTANTIATE_TEST_SUITE_P(Codings, PdfJpxTest,
                         ::testing::Values(JpxCase{"gray8_codestream", "j2k", 1, 255, "/ColorSpace /DeviceGray"},
                                           JpxCase{"rgb8_file_format_colour_space_from_the_image", "jp2", 3, 255, ""},
                                           JpxCase{"gray16_codestream", "j2k", 1, 65535,
                                                   "/ColorSpace /DeviceGray /BitsPerComponent 16"}),
                         [](const ::testing::TestParamInfo<JpxCase>& info) { return std::string(info.param.name); });

// --- the page's image -----------------------------------------------------------------------

TEST(PdfPageImageTest, TheLargestImageDrawnThroughFormsIsThePages) {
    const std::string small = PdfStreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8", std::string("\x00\x00", 2));
    const std::string unused = PdfStreamObject("/Type /XObject /Subtype /Image /Width 50 /Height 50 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8", std::string(2500, '\x11'));
    const std::string large = PdfStreamObject("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8", std::string(8, '\x7F'));
    const std::string form = PdfStreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [2 0 0 2 0 0] "
                                    "/Resources << /XObject << /Big 8 0 R >> >>",
                                    "q 36 0 0 18 0 0 cm /Big Do Q");
    const std::string pdf = BuildObjectPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /S 5 0 R /U 6 0 R /F 7 0 R >> >> "
        "/Contents 4 0 R >>",
        PdfStreamObject("", "q 10 0 0 10 0 0 cm /S Do Q /F Do"),
        small, unused, form, large});
    const Loaded loaded = Load(pdf);
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.shape.width, 4) << "the form's image, not the one the page only lists";
    // 4 pixels drawn 72 points wide (36 x the form's factor 2): 4 dots per inch.
    EXPECT_EQ(loaded.info.xResolution, 4);
    EXPECT_EQ(loaded.info.yResolution, 4);
}

TEST(PdfPageImageTest, InlineImagesCount) {
    const std::string pdf = BuildObjectPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>",
        PdfStreamObject("", "q 72 0 0 72 0 0 cm BI /W 4 /H 1 /CS /G /BPC 8 /F /AHx ID 00408 0FF> EI Q")});
    const Loaded loaded = Load(pdf);
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.colours, (std::vector<std::uint32_t>{0x000000, 0x404040, 0x808080, 0xFFFFFF}));
}

// The largest image wins wherever it is drawn: an inline one with array entries after a
// smaller inline one (whose entries nest a /W of 9 that is not its width) and a smaller
// XObject, in the second of two content streams (the first ends without a line break).
TEST(PdfPageImageTest, TheLargestOfInlineImagesAndXObjectsAcrossContentStreams) {
    const std::string pdf = BuildObjectPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /XObject << /X 6 0 R >> >> "
         "/Contents [4 0 R 5 0 R] >>",
         PdfStreamObject("",
                         "q 72 0 0 72 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 /Note << /W 9 /H [9] >> ID \x10\x20 "
                         "EI Q /X Do q 36 0 0"),
         PdfStreamObject("",
                         "72 0 0 cm BI /W 4 /H 1 /CS /G /BPC 8 /D [1 0] /F [/AHx] ID "
                         "00408 0FF> EI Q"),
         PdfStreamObject("/Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                         std::string(3, '\x55'))});
    const Loaded loaded = Load(pdf);
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.colours, (std::vector<std::uint32_t>{0xFFFFFF, 0xBFBFBF, 0x7F7F7F, 0x000000}));
    EXPECT_EQ(loaded.info.xResolution, 8) << "4 pixels drawn half an inch wide";
    EXPECT_EQ(loaded.info.yResolution, 1) << "1 row an inch tall";
}

// --- hostile files ----------------------------------------------------------------------------

struct HostileCase {
    const char* name;
    std::string pdf;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::vector<HostileCase> HostileCases() {
    const std::string gray = "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
    const std::string ccitt = "/Width 40 /Height 12 /ColorSpace /DeviceGray /BitsPerComponent 1 ";
    std::string truncated = OneImagePdf(gray + "/Filter /FlateDecode", Deflated(std::string(8, '\x55')));
    truncated.resize(truncated.find("stream\n") + 12);
    return {
        {"page_tree_loop",
         BuildObjectPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"})},
        {"form_drawing_itself",
         BuildObjectPdf(
             {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Resources << /XObject "
              "<< /F 5 0 R >> >> /Contents 4 0 R >>",
              PdfStreamObject("", "/F Do"),
              PdfStreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject "
                              "<< /F 5 0 R >> >>",
                              "/F Do /F Do")})},
        {"forms_nested_too_deep", zqsupport::FormsDrawnOver(40, 1)},
        {"lying_length_truncated", truncated},
        {"data_shorter_than_the_image", OneImagePdf(gray, std::string(5, '\x10'))},
        {"huge_declared_image",
         OneImagePdf("/Width 300000 /Height 300000 /ColorSpace /DeviceGray /BitsPerComponent 8",
                     std::string(64, '\0'))},
        {"declared_past_the_dib_limit",
         OneImagePdf("/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                     "/Filter /FlateDecode",
                     Deflated(std::string(1 << 20, '\0')))},
        {"corrupt_ccitt", OneImagePdf(ccitt + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 40 >>",
                                      std::string(40, '\x00'))},  // zero bits code nothing
        {"ccitt_columns_disagree",
         OneImagePdf(ccitt + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 41 >>",
                     FaxCoded(COMPRESSION_CCITTFAX4, 0))},
        {"corrupt_jbig2",
         OneImagePdf(ccitt + "/Filter /JBIG2Decode", std::string("\x00\x00\x00\x00\x30\x00\x01\x00\x00"
                                                                 "\x00\x13\xFF\xFF\xFF\xFF",
                                                                 15))},
        {"jbig2_page_of_another_size",
         OneImagePdf("/Width 41 /Height 12 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                     "/Filter /JBIG2Decode",
                     Jbig2Mmr(FaxCoded(COMPRESSION_CCITTFAX4, 0)))},
        {"corrupt_jpeg_2000",
         OneImagePdf(gray + "/Filter /JPXDecode", std::string("\xFF\x4F\xFF\x51\x00\x00", 6))},
        {"content_bomb", OneImagePdf(gray, std::string(8, '\0'), {}, "")},  // replaced below
        {"needs_a_password", ""},                                           // replaced below
        {"no_page_image",
         BuildObjectPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"})},
        {"indexed_lookup_shorter_than_its_highest_index",
         OneImagePdf("/Width 4 /Height 1 /BitsPerComponent 2 "
                     "/ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FF>]",
                     std::string("\x1B", 1))},
        // qpdf passes the data on unfiltered: its first bytes are not the samples.
        {"filter_parameters_qpdf_cannot_apply",
         OneImagePdf(
             "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/ASCIIHexDecode] "
             "/DecodeParms [<< /K 0 >>]",
             "00408 0FF>")},
        {"bits_per_component_3", OneImagePdf("/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3",
                                             std::string(3, '\x55'))},
        {"bits_per_component_32",
         OneImagePdf("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 32",
                     std::string(4, '\x55'))},
        {"separation_colour_space",
         OneImagePdf("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot "
                     "/DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]",
                     std::string(1, '\0'))},
    };
}

// Content of more than 64 MiB once inflated.
std::string ContentBomb() {
    const std::string gray = "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8";
    const std::string content = Deflated(std::string(std::size_t{80} << 20, ' ') + "q 1 0 0 1 0 0 cm /Im0 Do Q");
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        PdfStreamObject("/Filter /FlateDecode", content),
        PdfStreamObject("/Type /XObject /Subtype /Image " + gray, std::string(8, '\0'))};
    return BuildObjectPdf(objects);
}

// The page limits where they stand: a page at a limit loads, one step past it is refused.
struct PageLimitCase {
    const char* name;
    std::string (*pdf)(bool past);
    std::vector<std::uint32_t> colours;  // at the limit
};

void PrintTo(const PageLimitCase& c, std::ostream* os) { *os << c.name; }

// 64 MiB of content (a byte more, past), the image drawn at its end.
std::string ContentAtTheLimit(bool past) {
    const std::string draw = "q 1 0 0 1 0 0 cm /Im0 Do Q";
    const std::string content =
        std::string((std::size_t{64} << 20) + (past ? 1 : 0) - draw.size(), ' ') + draw;
    return zqsupport::PageOf("/Filter /FlateDecode", Deflated(content), "/XObject << /Im0 5 0 R >>",
                             {PdfStreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                                              "/DeviceGray /BitsPerComponent 8",
                                              "\x40")});
}

// 65536 inline images (65537, past).
std::string InlineImagesAtTheLimit(bool past) {
    std::string content;
    for (int i = 0; i < 65536 + (past ? 1 : 0); ++i) content += "BI /W 1 /H 1 /CS /G /BPC 8 ID \x40 EI\n";
    return zqsupport::PageOf("/Filter /FlateDecode", Deflated(content), "");
}

// The image 12 forms deep (13, past: a deeper form is not walked, so the page draws none).
std::string FormsAtTheLimit(bool past) { return zqsupport::FormsDrawnOver(past ? 13 : 12, 1); }

class PdfPageLimitTest : public ::testing::TestWithParam<PageLimitCase> {};

TEST_P(PdfPageLimitTest, APageAtTheLimitLoadsAndOnePastItIsRefused) {
    const Loaded at = Load(GetParam().pdf(false));
    ASSERT_EQ(at.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(at.colours, GetParam().colours);
    const Loaded past = Load(GetParam().pdf(true));
    EXPECT_LT(past.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PdfPageLimitTest,
    ::testing::Values(PageLimitCase{"content_bytes", ContentAtTheLimit, {0x404040}},
                      PageLimitCase{"inline_images", InlineImagesAtTheLimit, {0x404040}},
                      PageLimitCase{"form_depth", FormsAtTheLimit, {0x202020, 0xE0E0E0}}),
    [](const ::testing::TestParamInfo<PageLimitCase>& info) { return std::string(info.param.name); });

// The machine's qpdf encrypts a document with AES-256 (owner password "owner"); its exit status.
int EncryptWithQpdf(const std::string& plain, const std::string& userPassword, const std::string& locked) {
    // An empty user password still has to reach qpdf as an argument of its own; otherwise "owner"
    // would move into its place.
    return zqsupport::RunShell("qpdf --encrypt " + zqsupport::ShellQuote(userPassword) + " owner 256 -- " +
                               zqsupport::ShellQuotePath(plain) + " " + zqsupport::ShellQuotePath(locked))
        .status;
}

class PdfHostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PdfHostileTest, EndsInANegativeStatus) {
    std::string pdf = GetParam().pdf;
    if (std::string(GetParam().name) == "content_bomb") pdf = ContentBomb();
    if (std::string(GetParam().name) == "needs_a_password") {
        // A document encrypted with a user password, made by qpdf.
        TempDir dir;
        const std::string plain =
            OneImagePdf("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(8, '\x20'));
        WriteBytes(dir.path("plain.pdf"), Bytes(plain.begin(), plain.end()));
        ASSERT_EQ(EncryptWithQpdf(dir.path("plain.pdf"), "secret", dir.path("locked.pdf")), 0)
            << "qpdf encrypts the document";
        pdf = Str(ReadBytes(dir.path("locked.pdf")));
    }
    const Loaded loaded = Load(pdf);
    EXPECT_LT(loaded.status, 0);
    EXPECT_LT(loaded.infoStatus == ltkit::LTKIT_SUCCESS ? loaded.status : loaded.infoStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, PdfHostileTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(PdfHostileTest, AnEmptyUserPasswordOpens) {
    TempDir dir;
    const std::string plain = OneImagePdf("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                       std::string(8, '\x20'));
    WriteBytes(dir.path("plain.pdf"), Bytes(plain.begin(), plain.end()));
    ASSERT_EQ(EncryptWithQpdf(dir.path("plain.pdf"), "", dir.path("open.pdf")), 0) << "qpdf encrypts the document";
    const Loaded loaded = Load(Str(ReadBytes(dir.path("open.pdf"))));
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.colours, std::vector<std::uint32_t>(8, 0x202020));
}

// --- a page's image in its own encoding (L_SavePdfPageImage) ------------------------------

struct SavedImage {
    int status = 0;
    int format = 0;
    Bytes bytes;
    std::vector<std::uint32_t> colours;  // of the file written, loaded
};

SavedImage SavePageImage(const std::string& pdf, int page = 1) {
    TempDir dir;
    const std::string in = dir.path("in.pdf");
    const std::string out = dir.path("page.img");
    WriteBytes(in, Bytes(pdf.begin(), pdf.end()));
    SavedImage saved;
    saved.status = ltkit::SavePdfPageImage(Wide(in).c_str(), page, Wide(out).c_str(), &saved.format);
    if (saved.status != ltkit::LTKIT_SUCCESS) return saved;
    saved.bytes = ReadBytes(out);
    BitmapRecord bitmap{};
    if (ltkit::LoadFile(Wide(out).c_str(), &bitmap, sizeof bitmap, 0, ORDER_BGRORGRAY, 3, nullptr, nullptr,
                        nullptr, nullptr) == ltkit::LTKIT_SUCCESS)
        saved.colours = Colours(bitmap);
    ltkit::FreeRecord(&bitmap);
    return saved;
}

// The file written for the page loads to the colours of the page's own load, as `format`.
void ExpectSavedAsLoaded(const std::string& pdf, int format) {
    const Loaded loaded = Load(pdf);
    ASSERT_EQ(loaded.status, ltkit::LTKIT_SUCCESS);
    const SavedImage saved = SavePageImage(pdf);
    ASSERT_EQ(saved.status, ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(saved.format, format);
    EXPECT_EQ(saved.colours, loaded.colours);
}

// Every sample layout, fax coding and soft mask the loads take: bilevel images as Group 4
// TIFF (fax data copied or coded again), the others decoded into PNG.
TEST(PdfOwnEncoding, EveryLayoutCodingAndMaskShowsTheLoad) {
    for (const SampleCase& c : SampleCases()) {
        SCOPED_TRACE(c.name);
        ExpectSavedAsLoaded(OneImagePdf(c.dictionary, c.data,
                                        {PdfStreamObject("/N 3", "icc profile bytes"),
                                         PdfStreamObject("", std::string("\xE0\x20", 2))}),
                            c.bits == 1 ? ltkit::FORMAT_TIFF_COMPRESSED : ltkit::FORMAT_PNG);
    }
    for (const BilevelCase& c : BilevelCases()) {
        if (c.jbig2 && !kJbig2Built) continue;
        SCOPED_TRACE(c.name);
        ExpectSavedAsLoaded(OneImagePdf(c.dictionary, c.data), ltkit::FORMAT_TIFF_COMPRESSED);
    }
    for (const SoftMaskCase& c : SoftMaskCases()) {
        SCOPED_TRACE(c.name);
        ExpectSavedAsLoaded(
            OneImagePdf(c.image + " /SMask 6 0 R", c.data, {PdfStreamObject(c.mask, c.maskData)}),
            ltkit::FORMAT_PNG);
    }
}

// JPEG data is written as it stands (also under a general filter), unless a JPEG file alone
// would show other colours than the page: an inverting /Decode array is decoded into PNG.
TEST(PdfOwnEncoding, JpegDataIsCopiedWhereItShowsThePage) {
    zqsupport::Raster gray(24, 16, 1);
    for (std::size_t i = 0; i < gray.samples.size(); ++i) gray.samples[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes jpeg = zqsupport::EncodeJpeg(gray);
    const std::string data(jpeg.begin(), jpeg.end());
    const std::string image = "/Width 24 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
    for (const auto& [dictionary, stored] :
         {std::pair{image + "/Filter /DCTDecode", data},
          std::pair{image + "/Filter [/FlateDecode /DCTDecode]", Deflated(data)}}) {
        SCOPED_TRACE(dictionary);
        const SavedImage saved = SavePageImage(OneImagePdf(dictionary, stored));
        ASSERT_EQ(saved.status, ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(saved.format, ltkit::FORMAT_JPEG);
        EXPECT_TRUE(saved.bytes == jpeg);
    }
    ExpectSavedAsLoaded(OneImagePdf(image + "/Filter /DCTDecode /Decode [1 0]", data), ltkit::FORMAT_PNG);
}

TEST(PdfOwnEncoding, RefusalsWriteNothing) {
    const std::string pdf =
        OneImagePdf("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string("\x40", 1));
    EXPECT_EQ(SavePageImage(pdf, 2).status, ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    EXPECT_EQ(SavePageImage(pdf, 0).status, ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    EXPECT_EQ(SavePageImage("GIF89a not a PDF").status, ltkit::LTKIT_ERROR_FILE_FORMAT);
    TempDir dir;
    const std::string in = dir.path("in.pdf");
    WriteBytes(in, Bytes(pdf.begin(), pdf.end()));
    int format = 0;
    EXPECT_EQ(ltkit::SavePdfPageImage(Wide(in).c_str(), 1, nullptr, &format),
              ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        ltkit::SavePdfPageImage(Wide(in).c_str(), 1, Wide(dir.path("missing/page.png")).c_str(), &format),
        ltkit::LTKIT_ERROR_FILE_CREATE);
    EXPECT_FALSE(std::ifstream(dir.path("missing/page.png")).good());
}

}  // namespace
