// Bad input, one table: truncated, zero-byte, mislabelled and corrupt files, headers that
// declare absurd sizes, and DIBs whose header lies. Each ends in a negative status with
// nothing loaded; none crashes, hangs or prints (run under the sanitizers in CI).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "file/file_api.h"
#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

// A valid file of the format, made by the toolkit itself.
std::vector<std::uint8_t> ValidFile(int format, int bits = 24) {
    TempDir dir;
    BitmapRecord bitmap{};
    // A failed fill or save ends in an empty vector, not in a test failure at this point.
    if (FillRecord(&bitmap, MakeImage(40, 30, bits, bits == 1)) != ltkit::LTKIT_SUCCESS) return {};
    const std::string path = dir.path("valid");
    const int status = ltkit::SaveFile(Wide(path).c_str(), &bitmap, format, 0, 0, 0, nullptr, nullptr, nullptr);
    // The record is freed before the status is looked at, so a failed save does not leak the
    // image.
    ltkit::FreeRecord(&bitmap);
    return status == ltkit::LTKIT_SUCCESS ? ReadBytes(path) : std::vector<std::uint8_t>{};
}

// The length is rounded down: the 35-byte GIF cut to 0.7 keeps 24 bytes and ends inside its image
// descriptor, which starts at byte 19. The fraction must not exceed 1, as resize would then append
// zeros.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> v, double fraction) {
    v.resize(static_cast<std::size_t>(static_cast<double>(v.size()) * fraction));
    return v;
}

// PNG stores numbers with the highest byte first, so 13 becomes 0, 0, 0, 13.
void PutBE32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}

// A PNG chunk with its CRC.
void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    // The length field counts only the data, while the CRC covers type and data but not the
    // length. The start is therefore taken after the length has been written.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBE32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A tiny PNG that declares width x height: a decompression bomb when large.
std::vector<std::uint8_t> PngDeclaring(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    // After depth and colour type come the compression, filter and interlace methods, all 0, which
    // makes a plain non-interlaced image.
    ihdr.insert(ihdr.end(), {depth, colour, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    // A little deflate data of zero rows, so that a reader which trusted the header would
    // go on inflating (and allocating) far past it.
    std::vector<std::uint8_t> zeros(4096, 0), packed(8192);
    // compress2 reads this as the room available and overwrites it with the packed length, to
    // which the buffer is then cut.
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), 9);
    packed.resize(size);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

// The file is 14 bytes of file header, 40 of info header and a table of two colours at 4 bytes
// each, with no pixels at all. The depth must fit in one byte.
std::vector<std::uint8_t> BmpDeclaring(std::int32_t width, std::int32_t height, int bits) {
    std::vector<std::uint8_t> f(54 + 8, 0);
    f[0] = 'B'; f[1] = 'M';
    // BMP fields have the lowest byte first: 100000 is written as A0 86 01 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
    put32(2, static_cast<std::uint32_t>(f.size()));
    // The pixel offset is 62, which is also the file's length, so the pixel data would start right
    // at the end.
    put32(10, 54 + 8);
    put32(14, 40);
    // The cast keeps the bit pattern of a negative number, so -5 is stored as FB FF FF FF and
    // reads back as -5.
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    f[26] = 1;
    f[28] = static_cast<std::uint8_t>(bits);
    // Two colours used, in line with the 8 bytes left for the table.
    put32(46, 2);
    return f;
}

std::vector<std::uint8_t> GifDeclaring(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    // Sizes are 16 bits with the low byte first. The flag byte 0x80 announces a global colour map
    // of the smallest size, two entries.
    g.insert(g.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                       static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0x80, 0, 0});
    g.insert(g.end(), {0, 0, 0, 255, 255, 255});  // global map of 2 colours
    // The frame sits at 0, 0 and is as large as the screen, so both sizes make the same claim.
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                       static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0});
    // Just two bytes of coded pixels follow, whatever size was declared, then the block end and
    // the trailer.
    g.insert(g.end(), {2, 2, 0x4C, 0x01, 0, 0x3B});
    return g;
}

// Starts from a real file so that tables and scan data are valid and only the size is false.
std::vector<std::uint8_t> JpegDeclaring(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> j = ValidFile(ltkit::FORMAT_JPEG);
    // Looks for the first baseline or progressive frame header. After the two marker bytes come
    // two of length and one of precision, so height is at offset 5 and width at 7, high byte
    // first. The loop bound keeps the writes inside the file.
    for (std::size_t i = 0; i + 9 < j.size(); ++i)
        if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
            j[i + 5] = static_cast<std::uint8_t>(height >> 8); j[i + 6] = static_cast<std::uint8_t>(height);
            j[i + 7] = static_cast<std::uint8_t>(width >> 8); j[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    return j;
}

// Changes one byte in seven and leaves those before from alone. For the PNG case, 60 is past the
// 8-byte signature and the 25-byte IHDR chunk, so the header still reads well. XOR with a nonzero
// value makes sure that a touched byte differs.
std::vector<std::uint8_t> Flip(std::vector<std::uint8_t> v, std::size_t from) {
    for (std::size_t i = from; i < v.size(); i += 7) v[i] = static_cast<std::uint8_t>(v[i] ^ 0x5A);
    return v;
}

// The maker runs inside the test, so building the table while tests are registered does not yet
// save any file.
struct BadFile {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// The rows go from empty and signature-only files over cut and damaged ones to false sizes. A 40 x
// 30 BMP at 24 bits has 3600 bytes of pixels plus headers, so 0.01 keeps about 36 bytes and ends
// within its headers. The 1-bit claim of 100000 x 100000 would take 1.25 GB, and the one with four
// 16-bit channels 80 GB.
std::vector<BadFile> BadFiles() {
    using ltkit::FORMAT_BMP;
    using ltkit::FORMAT_JPEG;
    using ltkit::FORMAT_PNG;
    using ltkit::FORMAT_TIFF;
    using ltkit::FORMAT_TIFF_COMPRESSED;
    return {
        {"zero_bytes", [] { return std::vector<std::uint8_t>{}; }},
        {"text_named_image", [] { return std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'}; }},
        {"signature_only_bmp", [] { return std::vector<std::uint8_t>{'B', 'M'}; }},
        {"signature_only_png", [] { return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }},
        {"signature_only_jpeg", [] { return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}; }},
        {"signature_only_tiff", [] { return std::vector<std::uint8_t>{'I', 'I', 42, 0}; }},
        {"signature_only_gif", [] { return std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'}; }},
        {"bmp_half", [] { return Cut(ValidFile(FORMAT_BMP), 0.5); }},
        {"bmp_header_only", [] { return Cut(ValidFile(FORMAT_BMP), 0.01); }},
        {"png_half", [] { return Cut(ValidFile(FORMAT_PNG), 0.5); }},
        {"png_corrupt_data", [] { return Flip(ValidFile(FORMAT_PNG), 60); }},
        {"jpeg_half", [] { return Cut(ValidFile(FORMAT_JPEG), 0.5); }},
        {"jpeg_headers_only", [] { return Cut(ValidFile(FORMAT_JPEG), 0.2); }},
        {"tiff_half", [] { return Cut(ValidFile(FORMAT_TIFF), 0.5); }},
        {"tiff_lzw_half", [] { return Cut(ValidFile(FORMAT_TIFF_COMPRESSED), 0.5); }},
        {"tiff_g4_cut", [] { return Cut(ValidFile(FORMAT_TIFF_COMPRESSED, 1), 0.6); }},
        {"gif_cut", [] { return Cut(GifDeclaring(4, 4), 0.7); }},
        {"png_bomb_1bit", [] { return PngDeclaring(100000, 100000, 1, 0); }},
        {"png_bomb_rgba16", [] { return PngDeclaring(100000, 100000, 16, 6); }},
        {"png_zero_width", [] { return PngDeclaring(0, 10, 8, 0); }},
        {"bmp_bomb", [] { return BmpDeclaring(100000, 100000, 1); }},
        {"bmp_negative_width", [] { return BmpDeclaring(-5, 5, 1); }},
        {"gif_bomb", [] { return GifDeclaring(65535, 65535); }},
        {"jpeg_bomb", [] { return JpegDeclaring(65000, 65000); }},
    };
}

class FileBadInput : public ::testing::TestWithParam<BadFile> {};

TEST_P(FileBadInput, EndsInANegativeStatusWithNothingLoaded) {
    TempDir dir;
    // The name ends in .bmp for all cases, so for the PNG, JPEG, TIFF and GIF ones the extension
    // is wrong as well.
    const std::string path = dir.path("bad.bmp");
    WriteBytes(path, GetParam().make());
    FileInfoRecord info{};
    info.structSize = sizeof info;
    BitmapRecord bitmap{};
    const int loaded = ltkit::LoadFile(Wide(path).c_str(), &bitmap, 168, 0, 4, 3, nullptr, nullptr, nullptr, nullptr);
    EXPECT_LT(loaded, 0);
    EXPECT_FALSE(ltkit::HoldsImage(&bitmap));
    // Asking for a depth brings in the conversion, which must not turn a failed load into a
    // success. The same record is used again after the first failure.
    for (int bits : {1, 24}) {
        EXPECT_LT(ltkit::LoadFile(Wide(path).c_str(), &bitmap, 168, bits, 4, 3, nullptr, nullptr, nullptr, nullptr), 0);
    }
    // The information query may describe a header it cannot decode, but must not fail
    // in any other way than with a status.
    const int described = ltkit::FileInfo(Wide(path).c_str(), &info, sizeof info, 1, nullptr);
    EXPECT_TRUE(described < 0 || described == ltkit::LTKIT_SUCCESS);
    // Expectations do not stop the test, so this releases an image that a load may have stored
    // against them.
    ltkit::FreeRecord(&bitmap);
}

INSTANTIATE_TEST_SUITE_P(Table, FileBadInput, ::testing::ValuesIn(BadFiles()),
                         [](const auto& p) { return std::string(p.param.name); });

// Refused by the information query as by the load: no description sizes a buffer for an
// image that cannot arrive.
TEST(FileBadInput, AbsurdSizesAreRefusedAsTooLarge) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"png", PngDeclaring(100000, 100000, 1, 0)}, {"bmp", BmpDeclaring(100000, 100000, 1)},
                 {"gif", GifDeclaring(65535, 65535)}};
    for (const Case& c : cases) {
        WriteBytes(dir.path(c.name), c.bytes);
        BitmapRecord bitmap{};
        EXPECT_EQ(ltkit::LoadFile(Wide(dir.path(c.name)).c_str(), &bitmap, 168, 0, 4, 3, nullptr, nullptr, nullptr,
                                  nullptr),
                  ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE)
            << c.name;
        FileInfoRecord info{};
        info.structSize = sizeof info;
        EXPECT_EQ(ltkit::FileInfo(Wide(dir.path(c.name)).c_str(), &info, sizeof info, 1, nullptr),
                  ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE)
            << c.name;
        EXPECT_EQ(info.width, 0) << c.name;
    }
}

// DIBs whose header lies, handed to the kernel's DIB intake with pixels of a real size.
struct LyingDib {
    const char* name;
    // Changes the header in place, after a correct DIB has been built around it.
    std::function<void(BITMAPINFOHEADER&)> lie;
};

void PrintTo(const LyingDib& c, std::ostream* os) { *os << c.name; }

class KernelLyingDib : public ::testing::TestWithParam<LyingDib> {};

TEST_P(KernelLyingDib, IsRefused) {
    // An 8 x 8 image at 8 bits gives a 40-byte header, 256 colours in 1024 bytes and 64 bytes of
    // pixels.
    TestImage im = MakeImage(8, 8, 8);
    std::vector<std::uint8_t> dib = PackedDib(im);
    // Points into dib itself, so the lie changes the very bytes handed to the intake below.
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    GetParam().lie(*header);
    BitmapRecord bitmap{};
    // The pixel pointer is fixed at the true place, 40 + 1024, so a false biSize or depth does not
    // move it.
    EXPECT_LT(ltkit::ConvertFromDib(&bitmap, 168, reinterpret_cast<const BITMAPINFO*>(dib.data()),
                                    dib.data() + 40 + 1024),
              0);
    EXPECT_FALSE(ltkit::HoldsImage(&bitmap));
}

// Each entry spoils one aspect of the header. Run-length data needs biSizeImage because its length
// does not follow from the dimensions, and BI_RLE8 is defined for 8 bits only. A negative height
// means rows from the top, and INT32_MIN is the one such value whose negation does not fit in 32
// bits.
INSTANTIATE_TEST_SUITE_P(
    Table, KernelLyingDib,
    ::testing::Values(LyingDib{"size_zero", [](BITMAPINFOHEADER& h) { h.biSize = 0; }},
                      LyingDib{"size_huge", [](BITMAPINFOHEADER& h) { h.biSize = 0x7FFFFFFF; }},
                      LyingDib{"width_zero", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
                      LyingDib{"width_negative", [](BITMAPINFOHEADER& h) { h.biWidth = -8; }},
                      LyingDib{"height_zero", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
                      LyingDib{"depth_7", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
                      LyingDib{"depth_0", [](BITMAPINFOHEADER& h) { h.biBitCount = 0; }},
                      LyingDib{"rle_without_size", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; h.biSizeImage = 0; }},
                      LyingDib{"rle8_at_24", [](BITMAPINFOHEADER& h) { h.biBitCount = 24; h.biCompression = BI_RLE8; }},
                      LyingDib{"unknown_compression", [](BITMAPINFOHEADER& h) { h.biCompression = 77; }},
                      LyingDib{"bomb", [](BITMAPINFOHEADER& h) { h.biWidth = 100000; h.biHeight = 100000; }},
                      LyingDib{"height_int_min", [](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
