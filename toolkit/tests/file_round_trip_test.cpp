// Save and load back, for every format the codec table writes and every depth: the same
// pixels (JPEG within a stated error), at the depth the save rules promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "file/codec_table.h"
#include "file/file_api.h"
#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

// Every format code the toolkit writes; the first test checks the codec table against it.
const int kWritableFormats[] = {ltkit::FORMAT_BMP, ltkit::FORMAT_PNG, ltkit::FORMAT_JPEG, ltkit::FORMAT_TIFF,
                                ltkit::FORMAT_TIFF_COMPRESSED, ltkit::FORMAT_TIFF_CCITT_G3};

TEST(FileRoundTripTable, CoversEveryFormatTheCodecTableWrites) {
    std::set<int> table;
    for (const ltkit::Codec* codec : ltkit::Codecs())
        if (codec->writes != nullptr)
            for (const int* f = codec->writes; *f != ltkit::FORMAT_NONE; ++f) table.insert(*f);
    const std::set<int> rows(std::begin(kWritableFormats), std::end(kWritableFormats));
    EXPECT_EQ(table, rows);
}

struct RoundTrip {
    int format;
    int bits;
    bool gray;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << "format_" << c.format << "_" << c.bits << "_bits" << (c.gray ? "_gray" : ""); }

std::string Name(const ::testing::TestParamInfo<RoundTrip>& p) {
    return "format" + std::to_string(p.param.format) + "_" + std::to_string(p.param.bits) + "bit" +
           (p.param.gray ? "_gray" : "");
}

bool AllGray(const std::vector<std::uint32_t>& colours) {
    return std::all_of(colours.begin(), colours.end(), [](std::uint32_t c) {
        return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
    });
}

// The depth the save rules write a bitmap at (saved at 0): JPEG keeps palette bitmaps
// whose colours are all gray as 8-bit gray, all else 24; format 27 is bilevel.
int WrittenDepth(const RoundTrip& c, const BitmapRecord& source) {
    switch (c.format) {
    case ltkit::FORMAT_JPEG: return (source.bitsPerPixel <= 8 && AllGray(Colours(source))) ? 8 : 24;
    case ltkit::FORMAT_TIFF_CCITT_G3: return 1;
    default: return c.bits;
    }
}

unsigned Luma(std::uint32_t c) { return 299 * ((c >> 16) & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF); }

// Fax coding is black on white: the darker of a bilevel bitmap's two colours becomes black.
std::vector<std::uint32_t> AsFax(std::vector<std::uint32_t> colours) {
    const auto [darkest, lightest] = std::minmax_element(colours.begin(), colours.end(),
                                                         [](std::uint32_t a, std::uint32_t b) { return Luma(a) < Luma(b); });
    const std::uint32_t dark = *darkest;
    if (Luma(dark) == Luma(*lightest)) return colours;  // one colour: nothing to tell apart
    for (std::uint32_t& c : colours) c = Luma(c) == Luma(dark) ? 0u : 0xFFFFFFu;
    return colours;
}

class FileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FileRoundTrip, LoadsBackTheSavedPixels) {
    const RoundTrip c = GetParam();
    ASSERT_NE(ltkit::FindCodecForFormat(c.format), nullptr) << "no codec in the table writes format " << c.format;
    const bool lossy = c.format == ltkit::FORMAT_JPEG;
    TempDir dir;
    BitmapRecord source{};
    if (lossy) {
        // Lossy rows start from smooth content brought to the depth.
        BitmapRecord smooth{};
        ASSERT_EQ(FillRecord(&smooth, MakeImage(64, 48, 24, c.gray)), ltkit::LTKIT_SUCCESS);
        ASSERT_EQ(ltkit::ColorResBitmap(&smooth, &source, 168, c.bits, 1, nullptr, nullptr, 0, nullptr, nullptr),
                  ltkit::LTKIT_SUCCESS);
        ltkit::FreeRecord(&smooth);
    } else {
        ASSERT_EQ(FillRecord(&source, MakeImage(37, 21, c.bits, c.gray)), ltkit::LTKIT_SUCCESS);
    }
    source.xResolution = 300;
    const std::string path = dir.path("round");
    ASSERT_EQ(ltkit::SaveFile(Wide(path).c_str(), &source, c.format, 0, lossy ? 10 : 0, 0, nullptr, nullptr, nullptr),
              ltkit::LTKIT_SUCCESS);
    BitmapRecord loaded{};
    ASSERT_EQ(ltkit::LoadFile(Wide(path).c_str(), &loaded, 168, 0, ORDER_BGRORGRAY, 3, nullptr, nullptr, nullptr,
                              nullptr),
              ltkit::LTKIT_SUCCESS);
    const int written = WrittenDepth(c, source);
    EXPECT_EQ(loaded.bitsPerPixel, written);
    EXPECT_EQ(loaded.width, source.width);
    EXPECT_EQ(loaded.height, source.height);

    // What the written file holds: the source, or the source reduced to 1 bit by the rule.
    BitmapRecord reference{};
    ASSERT_EQ(ltkit::ColorResBitmap(&source, &reference, 168, written == 1 ? 1 : 32, 1, nullptr, nullptr, 0,
                                    nullptr, nullptr),
              ltkit::LTKIT_SUCCESS);
    const bool alpha = c.bits == 32 && (c.format == ltkit::FORMAT_BMP || c.format == ltkit::FORMAT_PNG);
    const bool fax = written == 1 && c.format != ltkit::FORMAT_TIFF && c.format != ltkit::FORMAT_BMP &&
                     c.format != ltkit::FORMAT_PNG;
    const std::vector<std::uint32_t> want =
        alpha ? Colours(source, true) : fax ? AsFax(Colours(reference)) : Colours(reference);
    const std::vector<std::uint32_t> got = Colours(loaded, alpha);
    if (lossy) {
        ASSERT_EQ(got.size(), want.size());
        double total = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            for (int s = 0; s < 24; s += 8)
                total += std::abs(static_cast<int>((got[i] >> s) & 0xFF) - static_cast<int>((want[i] >> s) & 0xFF));
        // Quality factor 10 (JPEG quality 96): a mean error of a few levels per channel, more
        // for the hard edges of bilevel and fixed-palette content.
        EXPECT_LE(total / (3.0 * static_cast<double>(got.size())), c.bits >= 24 || c.gray ? 3.0 : 6.0);
    } else {
        EXPECT_EQ(got, want);
    }
    ltkit::FreeRecord(&source);
    ltkit::FreeRecord(&loaded);
    ltkit::FreeRecord(&reference);
}

std::vector<RoundTrip> Rows() {
    std::vector<RoundTrip> rows;
    for (int format : kWritableFormats)
        for (int bits : {1, 4, 8, 24, 32}) {
            rows.push_back({format, bits, false});
            if (bits <= 8 || format == ltkit::FORMAT_JPEG) rows.push_back({format, bits, true});
        }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, FileRoundTrip, ::testing::ValuesIn(Rows()), Name);

}  // namespace
