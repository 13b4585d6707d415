// BMP and GIF files made by another tool (ImageMagick), loaded through the file module,
// against that tool's own decoding of the same file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "file/file_api.h"
#include "kernel/bitmap_record.h"
#include "outside_shell.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

// Each Foreign row drives one run: convert writes a 53x29 gradient of at most 40 colours in the
// row's variant, a second convert turns that file into raw RGB bytes, and LoadFile decodes the
// same file into a record. The record must have the row's depth, and its pixels must agree with
// the raw bytes to within one level per channel. A machine without convert fails the test instead
// of skipping it.
struct Foreign {
    const char* name;
    const char* options;  // convert options making the variant
    const char* output;   // coder and extension
    int bits;             // the depth a load at 0 delivers
};

void PrintTo(const Foreign& c, std::ostream* os) { *os << c.name; }

class FileForeignFiles : public ::testing::TestWithParam<Foreign> {};

TEST_P(FileForeignFiles, DecodeAsImageMagickDoes) {
    ASSERT_TRUE(HaveTool("convert")) << "ImageMagick convert not installed";
    const Foreign f = GetParam();
    TempDir dir;
    const std::string file = dir.path(std::string("in.") + f.output);
    const std::string rgb = dir.path("in.rgb");
    ASSERT_EQ(zqsupport::RunShell("convert -size 53x29 gradient:yellow-navy -colors 40 " + std::string(f.options) +
                                  " " + f.output + ":" + zqsupport::ShellQuotePath(file) + " 2>/dev/null")
                  .status,
              0);
    // The [0] picks the first frame. It is appended before quoting, since a bare bracket would be
    // a pattern to the shell.
    ASSERT_EQ(zqsupport::RunShell("convert " + zqsupport::ShellQuote(zqsupport::NativePath(file) + "[0]") +
                                  " -depth 8 rgb:" + zqsupport::ShellQuotePath(rgb) + " 2>/dev/null")
                  .status,
              0);
    BitmapRecord bitmap{};
    ASSERT_EQ(ltkit::LoadFile(Wide(file).c_str(), &bitmap, 168, 0, 4, 3, nullptr, nullptr, nullptr, nullptr),
              ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(bitmap.bitsPerPixel, f.bits);
    const std::vector<std::uint8_t> want = ReadBytes(rgb);
    const std::vector<std::uint32_t> got = Colours(bitmap);
    // The loop indexes want by the size of got, so a mismatch has to stop here: 53 x 29 = 1537
    // colours need 4611 raw bytes.
    ASSERT_EQ(want.size(), got.size() * 3);
    int mismatches = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int r = (got[i] >> 16) & 0xFF, g = (got[i] >> 8) & 0xFF, b = got[i] & 0xFF;
        // 16-bit pixels are scaled to 8 bits by rounding; the tool may round otherwise.
        if (std::abs(r - want[3 * i]) > 1 || std::abs(g - want[3 * i + 1]) > 1 || std::abs(b - want[3 * i + 2]) > 1)
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    ltkit::FreeRecord(&bitmap);
}

// The last field is the loaded depth, not the stored one: the RGB565 row holds 16-bit pixels and
// expects 24. gtest needs the names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, FileForeignFiles,
    ::testing::Values(Foreign{"gif", "", "gif", 8}, Foreign{"gif_interlaced", "-interlace GIF", "gif", 8},
                      Foreign{"gif87", "", "gif87", 8},
                      Foreign{"bmp_rle8", "-type Palette -compress RLE", "bmp3", 8},
                      Foreign{"bmp_core", "-type Palette", "bmp2", 8},
                      Foreign{"bmp_565", "-type TrueColor -define bmp:subtype=RGB565", "bmp", 24},
                      Foreign{"bmp_argb", "-alpha on -define bmp:subtype=ARGB8888", "bmp", 32},
                      Foreign{"bmp_bilevel", "-monochrome", "bmp3", 1},
                      Foreign{"bmp_v5_truecolor", "-type TrueColor", "bmp", 24}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
