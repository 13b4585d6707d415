// Writing through the TIFF codec: round trips of every format and depth, multi-page
// appends read by tiffinfo, the format-27 page file, argument and write failures.
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "ltkit/formats.h"
#include "tiff_file.h"
#include "winapi.h"

using namespace tiff_test;
using ltkit::kTiffCodec;

namespace {

// Widens byte by byte without decoding, which suits ASCII paths.
WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

// A platform file handle closed on scope exit.
class File {
public:
    // Share mode 0 keeps the file from being opened again while this object lives, so a reader has
    // to wait for the destructor. A failed open does not throw; the caller compares get() with
    // INVALID_HANDLE_VALUE.
    File(const std::string& path, DWORD access, DWORD disposition)
        : handle_(CreateFileW(Wide(path).c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~File() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // Lends the handle without giving up ownership, so it must not be closed by the caller or used
    // after this object is gone.
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// At one bit the kind picks the two palette colours. At 4 and 8 bits Gray gives a full ramp and
// the other kinds a colour palette. At 24 and 32 bits it has no effect.
enum class Kind { BlackWhite, WhiteBlack, Gray, Palette, Color };

// A bitmap in DIB row layout with a deterministic pattern.
struct Bitmap {
    // Draws the pattern top-down and flips the finished rows afterwards if bottomUp is set, so
    // both layouts hold the same picture and can be checked by the same code.
    Bitmap(int width, int height, int bits, Kind kind, bool bottomUp = false) {
        ImageHeader& h = view.header;
        h.width = width;
        h.height = height;
        h.bitsPerPixel = bits;
        // The two resolutions differ, so swapping x and y would show in the round trip.
        h.xResolution = 300;
        h.yResolution = 200;
        if (bits == 1 && kind == Kind::Palette) {
            h.paletteSize = 2;
            // RGBQUAD lists blue, green, red: entry 0 is a blue with red 10, entry 1 a yellow with
            // red 240. Neither is black or white, so the file has to carry the colours themselves.
            h.palette[0] = RGBQUAD{200, 30, 10, 0};
            h.palette[1] = RGBQUAD{20, 220, 240, 0};
        } else if (bits == 1) {
            h.paletteSize = 2;
            // WhiteBlack puts white at index 0, so the same bits mean the opposite colours of
            // BlackWhite.
            const BYTE first = kind == Kind::WhiteBlack ? 255 : 0;
            h.palette[0] = RGBQUAD{first, first, first, 0};
            h.palette[1] = RGBQUAD{static_cast<BYTE>(255 - first), static_cast<BYTE>(255 - first),
                                   static_cast<BYTE>(255 - first), 0};
        } else if (bits <= 8) {
            const int entries = 1 << bits;
            // A gray ramp fills all 16 or 256 entries, a colour palette three quarters of them, 12
            // or 192, so palettes shorter than the depth allows are written too.
            h.paletteSize = kind == Kind::Gray ? entries : entries * 3 / 4;
            for (int i = 0; i < h.paletteSize; ++i) {
                // Spreads the ramp over 0 to 255; at 4 bits this is i * 17, so index 5 is level
                // 85.
                const auto level = static_cast<BYTE>(i * 255 / (entries - 1));
                h.palette[i] = kind == Kind::Gray ? RGBQUAD{level, level, level, 0}
                                                  : RGBQUAD{static_cast<BYTE>(i * 53 % 256),
                                                            static_cast<BYTE>(i * 91 % 256),
                                                            static_cast<BYTE>((i * 37 + 9) % 256), 0};
            }
        }
        // DIB rows are padded to four bytes: 61 pixels at 24 bits are 1464 bits, (1464 + 31) / 32
        // = 45 whole words plus a remainder already rounded in, giving 46 words or 184 bytes for
        // 183 bytes of pixels.
        const std::ptrdiff_t stride = ((width * bits + 31) / 32) * 4;
        // The 1-bit and 4-bit cases OR into the row, so it has to start at zero.
        storage.assign(static_cast<std::size_t>(stride * height), 0);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = storage.data() + y * stride;
            for (int x = 0; x < width; ++x) {
                const unsigned v = static_cast<unsigned>(x * 7 + y * 3 + (x * y) % 11);
                switch (bits) {
                case 1:
                    if (((x / 4) + (y / 3)) % 3 == 0 || (x * y) % 17 == 1) row[x / 8] |= 0x80 >> (x % 8);
                    break;
                // Two pixels share a byte, the even one in the high half. The modulo keeps the
                // index inside the palette: x = 5, y = 2 gives v = 35 + 6 + 10 = 51, and with 12
                // entries that is index 3 in the low half of byte 2.
                case 4: row[x / 2] |= static_cast<std::uint8_t>((v % h.paletteSize) << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = static_cast<std::uint8_t>(v % h.paletteSize); break;
                default:
                    // Channels take different multiples of v plus an offset, so swapped channels
                    // are noticed. At 32 bits the fourth byte varies as well: v = 7 gives 28 + 180
                    // = 208.
                    for (int c = 0; c < bits / 8; ++c)
                        row[x * bits / 8 + c] = static_cast<std::uint8_t>(v * (c + 1) + c * 60);
                }
            }
        }
        view.stride = stride;
        view.bits = storage.data();
        if (bottomUp) {
            // The rows stored last to first, as a bottom-up DIB holds them.
            std::vector<std::uint8_t> flipped(storage.size());
            for (int y = 0; y < height; ++y)
                std::memcpy(flipped.data() + (height - 1 - y) * stride, storage.data() + y * stride,
                            static_cast<std::size_t>(stride));
            storage.swap(flipped);
            // The top row is now stored last, so bits points there and the stride runs backwards.
            // bits + y * stride then finds row y counted from the top in either layout; with 43
            // rows of 184 bytes, row 0 is at offset 7728.
            view.bits = storage.data() + (height - 1) * stride;
            view.stride = -stride;
        }
    }
    // view.bits points into storage. Moving a Bitmap keeps the pointer good because the vector's
    // buffer moves along; a copied view would still point into the original's buffer.
    ltkit::ImageView view;
    std::vector<std::uint8_t> storage;
};

// Opens the file, fills a request and runs the encoder. The result is taken before the File object
// closes the handle, so callers can read the file as soon as this returns. -1000 means that the
// open failed and the codec was never called.
int Encode(const std::string& path, const ltkit::ImageView& view, int format, int page = 1, bool append = false) {
    // Appending keeps the existing content and needs the file to be there; otherwise the file is
    // created or emptied.
    File file(path, GENERIC_READ | GENERIC_WRITE, append ? OPEN_EXISTING : CREATE_ALWAYS);
    if (file.get() == INVALID_HANDLE_VALUE) return -1000;
    ltkit::SaveRequest request;
    request.file = file.get();
    request.image = &view;
    request.formatCode = format;
    request.page = page;
    request.append = append;
    return kTiffCodec.encode(request);
}

// Compares colours, not palette indices, because a file may read back with its palette in another
// order. The source row comes from view.Row, which copes with bottom-up bitmaps. The first
// differing pixel ends the check.
void ExpectSamePixels(const ltkit::ImageView& view, const VectorSink& sink) {
    ASSERT_EQ(sink.header.width, view.header.width);
    ASSERT_EQ(sink.header.height, view.header.height);
    const bool alpha = view.header.bitsPerPixel == 32;
    for (int y = 0; y < view.header.height; ++y)
        for (int x = 0; x < view.header.width; ++x) {
            std::uint32_t want = DibPixel(view.header, view.Row(y), x);
            std::uint32_t got = DibPixel(sink.header, sink.pixels.data() + y * sink.stride, x);
            // Without an alpha channel the top byte carries no information, so it is forced to 255
            // on both sides.
            if (!alpha) {
                want |= 0xFF000000u;
                got |= 0xFF000000u;
            }
            ASSERT_EQ(got, want) << "pixel " << x << "," << y;
        }
}

struct RoundTrip {
    const char* name;
    int format;
    int bits;
    Kind kind;
    bool bottomUp;
    int compression;  // the TIFF compression the file must carry
    int readBits;     // depth the file reads back at
};

std::ostream& operator<<(std::ostream& os, const RoundTrip& c) { return os << c.name; }

// The format code and depth together decide the compression: FORMAT_TIFF stores plain data,
// FORMAT_TIFF_COMPRESSED uses G4 for one bit and LZW for deeper images, and FORMAT_TIFF_CCITT_G3
// appears with one bit alone. Bottom-up rows occur at 1, 24 and 32 bits.
const RoundTrip kRoundTrips[] = {
    {"plain_1_black_white", ltkit::FORMAT_TIFF, 1, Kind::BlackWhite, false, COMPRESSION_NONE, 1},
    {"plain_1_white_black", ltkit::FORMAT_TIFF, 1, Kind::WhiteBlack, false, COMPRESSION_NONE, 1},
    {"plain_1_two_colours", ltkit::FORMAT_TIFF, 1, Kind::Palette, false, COMPRESSION_NONE, 1},
    {"plain_4_gray", ltkit::FORMAT_TIFF, 4, Kind::Gray, false, COMPRESSION_NONE, 4},
    {"plain_4_palette", ltkit::FORMAT_TIFF, 4, Kind::Palette, false, COMPRESSION_NONE, 4},
    {"plain_8_gray", ltkit::FORMAT_TIFF, 8, Kind::Gray, false, COMPRESSION_NONE, 8},
    {"plain_8_palette", ltkit::FORMAT_TIFF, 8, Kind::Palette, false, COMPRESSION_NONE, 8},
    {"plain_24", ltkit::FORMAT_TIFF, 24, Kind::Color, false, COMPRESSION_NONE, 24},
    {"plain_24_bottom_up", ltkit::FORMAT_TIFF, 24, Kind::Color, true, COMPRESSION_NONE, 24},
    {"plain_32", ltkit::FORMAT_TIFF, 32, Kind::Color, false, COMPRESSION_NONE, 32},
    {"packed_1_g4", ltkit::FORMAT_TIFF_COMPRESSED, 1, Kind::BlackWhite, false, COMPRESSION_CCITTFAX4, 1},
    {"packed_1_g4_white_black", ltkit::FORMAT_TIFF_COMPRESSED, 1, Kind::WhiteBlack, true, COMPRESSION_CCITTFAX4, 1},
    {"packed_4_gray", ltkit::FORMAT_TIFF_COMPRESSED, 4, Kind::Gray, false, COMPRESSION_LZW, 4},
    {"packed_4_palette", ltkit::FORMAT_TIFF_COMPRESSED, 4, Kind::Palette, false, COMPRESSION_LZW, 4},
    {"packed_8_gray", ltkit::FORMAT_TIFF_COMPRESSED, 8, Kind::Gray, false, COMPRESSION_LZW, 8},
    {"packed_8_palette", ltkit::FORMAT_TIFF_COMPRESSED, 8, Kind::Palette, false, COMPRESSION_LZW, 8},
    {"packed_24", ltkit::FORMAT_TIFF_COMPRESSED, 24, Kind::Color, false, COMPRESSION_LZW, 24},
    {"packed_32", ltkit::FORMAT_TIFF_COMPRESSED, 32, Kind::Color, true, COMPRESSION_LZW, 32},
    {"fax_1_black_white", ltkit::FORMAT_TIFF_CCITT_G3, 1, Kind::BlackWhite, false, COMPRESSION_CCITTFAX3, 1},
    {"fax_1_white_black", ltkit::FORMAT_TIFF_CCITT_G3, 1, Kind::WhiteBlack, true, COMPRESSION_CCITTFAX3, 1},
};

class TiffRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Encodes a bitmap, checks what describe says about the file, then decodes it and compares colours
// with the source.
TEST_P(TiffRoundTrip, ReadsBackTheSamePixelsAndResolution) {
    const RoundTrip& c = GetParam();
    ScratchDir dir(c.name);
    const std::string path = dir.File("out.tif");
    // An odd width of 61 leaves the last byte partly used at 1 and 4 bits and needs padding bytes
    // at 8 and 24.
    const Bitmap bitmap(61, 43, c.bits, c.kind, c.bottomUp);
    ASSERT_EQ(Encode(path, bitmap.view, c.format), ltkit::LTKIT_SUCCESS);

    const auto bytes = ReadBytes(path);
    ltkit::FileDescription description;
    ASSERT_EQ(kTiffCodec.describe(Span(bytes), 1, &description), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(description.compression, c.compression);
    EXPECT_EQ(description.pageCount, 1);
    EXPECT_EQ(description.image.bitsPerPixel, c.readBits);
    EXPECT_EQ(description.image.xResolution, 300);
    EXPECT_EQ(description.image.yResolution, 200);
    VectorSink sink;
    ASSERT_EQ(kTiffCodec.decode(Span(bytes), 1, sink), ltkit::LTKIT_SUCCESS);
    ExpectSamePixels(bitmap.view, sink);

    // A second reader agrees.
    std::vector<std::uint32_t> reference;
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReferenceRgba(path, 1, reference, width, height));
    const auto ours = SinkAsRgba(sink);
    // For depths without alpha the full value is compared, top byte included, so both readers must
    // report such pixels as opaque.
    const std::uint32_t mask = c.bits == 32 ? 0x00FFFFFFu : 0xFFFFFFFFu;  // libtiff premultiplies
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (c.bits != 32 || (ours[i] >> 24) == 255) {
            ASSERT_EQ(ours[i] & mask, reference[i] & mask) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FormatsAndDepths, TiffRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& param) { return std::string(param.param.name); });

// The pages differ in size, depth and compression, so a lost or misplaced page cannot pass for
// another.
TEST(TiffWrite, AppendedPagesFollowInOrder) {
    ScratchDir dir("append");
    const std::string path = dir.File("pages.tif");
    const Bitmap pages[] = {Bitmap(40, 30, 1, Kind::BlackWhite), Bitmap(50, 20, 24, Kind::Color),
                            Bitmap(30, 60, 8, Kind::Palette)};
    // The first call creates the file and the later ones append to it; page numbers start at 1.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Encode(path, pages[i].view, ltkit::FORMAT_TIFF_COMPRESSED, i + 1, i > 0), ltkit::LTKIT_SUCCESS) << i;

    // Read after the last append, so pages 1 and 2 are also checked for damage by the writes that
    // came after them.
    const auto bytes = ReadBytes(path);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ltkit::FileDescription description;
        ASSERT_EQ(kTiffCodec.describe(Span(bytes), i + 1, &description), ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(description.pageCount, 3);
        VectorSink sink;
        ASSERT_EQ(kTiffCodec.decode(Span(bytes), i + 1, sink), ltkit::LTKIT_SUCCESS);
        ExpectSamePixels(pages[i].view, sink);
    }

    ASSERT_TRUE(HaveTool("tiffinfo")) << "tiffinfo is not installed";
    const std::string info = Capture("tiffinfo " + zqsupport::ShellQuotePath(path));
    // Captures width and length from each directory tiffinfo prints, in file order.
    const std::regex size("Image Width: (\\d+) Image Length: (\\d+)");
    std::vector<std::string> sizes;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), size); it != std::sregex_iterator(); ++it)
        sizes.push_back((*it)[1].str() + "x" + (*it)[2].str());
    // Comparing whole vectors also catches a missing or extra page.
    EXPECT_EQ(sizes, (std::vector<std::string>{"40x30", "50x20", "30x60"})) << info;
}

TEST(TiffWrite, AppendingKeepsABigEndianFilesPages) {
    ScratchDir dir("append_big_endian");
    const std::string path = dir.File("pages.tif");
    // In an 8-bit gray ramp the level equals the index (i * 255 / 255), so these rows can go
    // straight into a min-is-black page. At width 24 they have no padding either.
    const Bitmap first(24, 16, 8, Kind::Gray);
    zqsupport::TiffPage page;
    page.width = 24;
    page.height = 16;
    page.photometric = PHOTOMETRIC_MINISBLACK;
    page.compression = COMPRESSION_LZW;
    page.rows = [&first](std::uint32_t y, std::uint8_t* row) { std::copy_n(first.view.Row(static_cast<int>(y)), 24, row); };
    // The last argument asks for a big-endian file, confirmed by the 'M' check further down.
    ASSERT_TRUE(zqsupport::WriteTiff(path, {page}, true));
    const Bitmap second(40, 30, 24, Kind::Color);
    ASSERT_EQ(Encode(path, second.view, ltkit::FORMAT_TIFF, 2, true), ltkit::LTKIT_SUCCESS);
    const auto bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // Still 'M' after the append: the new page has to follow the file's byte order, since a TIFF
    // has one order for all its directories.
    EXPECT_EQ(bytes[0], 'M');
    ltkit::FileDescription description;
    ASSERT_EQ(kTiffCodec.describe(Span(bytes), 2, &description), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(description.pageCount, 2);
    VectorSink one, two;
    ASSERT_EQ(kTiffCodec.decode(Span(bytes), 1, one), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(kTiffCodec.decode(Span(bytes), 2, two), ltkit::LTKIT_SUCCESS);
    // The old page must still decode after the new one is linked in behind it.
    ExpectSamePixels(first.view, one);
    ExpectSamePixels(second.view, two);
}

TEST(TiffWrite, AppendingToAnEmptyFileStartsIt) {
    ScratchDir dir("append_empty");
    const std::string path = dir.File("pages.tif");
    // The file has to exist, because appending opens it with OPEN_EXISTING; here it has no bytes
    // and so no TIFF header.
    WriteBytes(path, {});
    const Bitmap page(33, 21, 1, Kind::BlackWhite);
    // Page 3 is requested, yet the file has no pages, so the result is read back as page 1.
    ASSERT_EQ(Encode(path, page.view, ltkit::FORMAT_TIFF_CCITT_G3, 3, true), ltkit::LTKIT_SUCCESS);
    const auto bytes = ReadBytes(path);
    VectorSink sink;
    ASSERT_EQ(kTiffCodec.decode(Span(bytes), 1, sink), ltkit::LTKIT_SUCCESS);
    ExpectSamePixels(page.view, sink);
}

TEST(TiffWrite, FaxPageIsOneStripOfGroup3OneDimensionalData) {
    ScratchDir dir("fax");
    const std::string path = dir.File("fax.tif");
    const Bitmap bitmap(203, 97, 1, Kind::WhiteBlack);
    ASSERT_EQ(Encode(path, bitmap.view, ltkit::FORMAT_TIFF_CCITT_G3), ltkit::LTKIT_SUCCESS);

    // The strip is the coded page: an EOL before every row and the RTC (six EOLs) at the
    // end; Modified Huffman codes never hold eleven zeros in a row, EOLs always do.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
    std::uint16_t fillOrder = 0, compression = 0;
    // Starts at 99 because 0 is the expected value; a missing tag would leave 99 and fail the
    // check.
    std::uint32_t options = 99, rowsPerStrip = 0;
    // The defaulted getter supplies msb-to-lsb when the file leaves the tag out, which is the
    // standard's default.
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX3);
    // Zero means one-dimensional coding with no fill bits before the EOLs.
    EXPECT_EQ(options, 0u);
    EXPECT_EQ(fillOrder, FILLORDER_MSB2LSB);
    EXPECT_EQ(rowsPerStrip, 97u);
    const tmsize_t rawSize = TIFFRawStripSize(tif, 0);
    ASSERT_GT(rawSize, 0);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(rawSize));
    // Reads the coded bytes without decompressing them, so the markers can be examined.
    ASSERT_EQ(TIFFReadRawStrip(tif, 0, raw.data(), rawSize), rawSize);
    TIFFClose(tif);
    std::string bits;
    // Spells the bytes out from the top bit down, matching the fill order checked above, so codes
    // that cross byte borders become plain substrings.
    for (std::uint8_t byte : raw)
        for (int b = 7; b >= 0; --b) bits.push_back((byte >> b) & 1 ? '1' : '0');
    EXPECT_EQ(bits.compare(0, 12, "000000000001"), 0) << "the strip starts with an EOL";
    std::size_t eols = 0;
    // The search text is ten zeros and a one, so a match ends on the closing one of an EOL. Moving
    // on by its eleven characters steps past that one, and no EOL is counted twice.
    for (std::size_t at = bits.find("00000000001"); at != std::string::npos; at = bits.find("00000000001", at + 11))
        ++eols;
    // One for each of the 97 rows and six for the RTC, 103 in all.
    EXPECT_EQ(eols, 97u + 6u);
    std::string rtc;
    for (int i = 0; i < 6; ++i) rtc += "000000000001";
    // The RTC closes with a one, so the last one in the strip marks its end. Its 72 characters are
    // compared backwards from there, and what remains is padding.
    const std::size_t lastOne = bits.find_last_of('1');
    ASSERT_NE(lastOne, std::string::npos);
    EXPECT_EQ(bits.compare(lastOne + 1 - rtc.size(), rtc.size(), rtc), 0) << "the strip ends with the RTC";
    EXPECT_LT(bits.size() - lastOne - 1, 16u) << "nothing follows the RTC but zero padding";

    ASSERT_TRUE(HaveTool("tiffinfo") && HaveTool("tiffdump")) << "libtiff tools are not installed";
    const std::string info = Capture("tiffinfo " + zqsupport::ShellQuotePath(path));
    EXPECT_NE(info.find("Compression Scheme: CCITT Group 3"), std::string::npos) << info;
    EXPECT_NE(info.find("FillOrder: msb-to-lsb"), std::string::npos) << info;
    EXPECT_NE(info.find("Rows/Strip: 97"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Group 3 Options:\\s*\\(0 = 0x0\\)"))) << info;
    const std::string dump = Capture("tiffdump " + zqsupport::ShellQuotePath(path));
    // StripOffsets has tag number 273. The 1 before the angle bracket is its value count, so the
    // page has a single strip; the field type may be SHORT or LONG.
    EXPECT_TRUE(std::regex_search(dump, std::regex("StripOffsets \\(273\\) (SHORT|LONG) \\(\\d\\) 1<"))) << dump;
}

struct BadRequest {
    const char* name;
    int format;
    // Depth claimed by the header, which need not be the depth the pixels were built with.
    int bits;
    int expected;
};

std::ostream& operator<<(std::ostream& os, const BadRequest& c) { return os << c.name; }

const BadRequest kBadRequests[] = {
    {"fax_takes_only_one_bit", ltkit::FORMAT_TIFF_CCITT_G3, 8, ltkit::LTKIT_ERROR_BITS_PER_PIXEL},
    {"fax_takes_only_one_bit_24", ltkit::FORMAT_TIFF_CCITT_G3, 24, ltkit::LTKIT_ERROR_BITS_PER_PIXEL},
    {"format_not_tiff", ltkit::FORMAT_BMP, 24, ltkit::LTKIT_ERROR_SAVE_FORMAT},
    {"format_none", ltkit::FORMAT_NONE, 24, ltkit::LTKIT_ERROR_SAVE_FORMAT},
    {"sixteen_bits", ltkit::FORMAT_TIFF, 16, ltkit::LTKIT_ERROR_BITS_PER_PIXEL},
};

class TiffBadRequest : public ::testing::TestWithParam<BadRequest> {};

// Encode creates the file before calling the codec, so a refused request must leave it there with
// no bytes.
TEST_P(TiffBadRequest, IsRefusedBeforeWriting) {
    const BadRequest& c = GetParam();
    ScratchDir dir(c.name);
    const std::string path = dir.File("out.tif");
    // The 16-bit row borrows an 8-bit bitmap and changes its header afterwards. Its stride stays
    // 16 bytes, half of what 16 pixels at that depth need, and the expected answer is still the
    // depth error.
    Bitmap bitmap(16, 8, c.bits == 16 ? 8 : c.bits, Kind::Palette);
    bitmap.view.header.bitsPerPixel = c.bits;
    EXPECT_EQ(Encode(path, bitmap.view, c.format), c.expected);
    EXPECT_TRUE(ReadBytes(path).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, TiffBadRequest, ::testing::ValuesIn(kBadRequests),
                         [](const auto& param) { return std::string(param.param.name); });

// Builds the request by hand because Encode always fills in file and image. Each of the three
// calls has one thing wrong: no image, a short stride, no file.
TEST(TiffWrite, MissingImageOrShortStrideIsAnInvalidParameter) {
    ScratchDir dir("arguments");
    const std::string path = dir.File("out.tif");
    File file(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ltkit::SaveRequest request;
    request.file = file.get();
    request.formatCode = ltkit::FORMAT_TIFF;
    EXPECT_EQ(kTiffCodec.encode(request), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    Bitmap bitmap(33, 4, 24, Kind::Color);
    // A row needs 33 * 3 = 99 bytes, so 98 is one too few.
    bitmap.view.stride = 33 * 3 - 1;
    request.image = &bitmap.view;
    EXPECT_EQ(kTiffCodec.encode(request), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    request.file = nullptr;
    // Restores the proper stride, 99 rounded up to 100, so the null file is the remaining reason
    // to refuse.
    bitmap.view.stride = 100;
    EXPECT_EQ(kTiffCodec.encode(request), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
}

TEST(TiffWrite, AppendingToAFileThatIsNotTiffFailsAndKeepsIt) {
    ScratchDir dir("append_foreign");
    const std::string path = dir.File("out.tif");
    // Fourteen bytes, longer than the eight of a classic TIFF header, so it is the content that
    // disqualifies the file and not its length.
    const std::vector<std::uint8_t> foreign = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    WriteBytes(path, foreign);
    const Bitmap bitmap(8, 8, 1, Kind::BlackWhite);
    // Any negative status will do; what matters is that the bytes below are unchanged.
    EXPECT_LT(Encode(path, bitmap.view, ltkit::FORMAT_TIFF, 2, true), 0);
    EXPECT_EQ(ReadBytes(path), foreign);
}

// Eight jobs are saved one after another to get reference files, then repeated in parallel. Equal
// bytes show that concurrent calls do not disturb each other's output.
TEST(TiffThreads, ConcurrentSavesAndLoadsGiveTheSingleThreadFiles) {
    ScratchDir dir("threads");
    struct Job {
        int format;
        int bits;
        Kind kind;
    };
    const Job jobs[] = {{ltkit::FORMAT_TIFF_COMPRESSED, 1, Kind::BlackWhite}, {ltkit::FORMAT_TIFF_CCITT_G3, 1, Kind::WhiteBlack},
                        {ltkit::FORMAT_TIFF_COMPRESSED, 24, Kind::Color},     {ltkit::FORMAT_TIFF, 8, Kind::Palette},
                        {ltkit::FORMAT_TIFF_COMPRESSED, 32, Kind::Color},     {ltkit::FORMAT_TIFF_COMPRESSED, 4, Kind::Gray},
                        {ltkit::FORMAT_TIFF, 24, Kind::Color},                {ltkit::FORMAT_TIFF_COMPRESSED, 8, Kind::Gray}};
    constexpr int kJobs = sizeof jobs / sizeof jobs[0];
    std::vector<Bitmap> bitmaps;
    // Sizes run from 300 by 200 to 391 by 249, so data mixed up between jobs would not fit. The
    // vector is complete before any thread starts and is just read after that.
    for (int i = 0; i < kJobs; ++i) bitmaps.emplace_back(300 + 13 * i, 200 + 7 * i, jobs[i].bits, jobs[i].kind);
    std::vector<std::vector<std::uint8_t>> alone(kJobs);
    for (int i = 0; i < kJobs; ++i) {
        const std::string path = dir.File("alone" + std::to_string(i) + ".tif");
        ASSERT_EQ(Encode(path, bitmaps[i].view, jobs[i].format), ltkit::LTKIT_SUCCESS);
        alone[i] = ReadBytes(path);
    }
    // One counter per job, written by its own thread, so no lock is needed. The threads count
    // failures instead of asserting, and the main thread reports them after the join.
    std::vector<int> failures(kJobs, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobs; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                // The job number keeps the paths apart; within a job the same file is replaced in
                // each of the five rounds.
                const std::string path = dir.File("together" + std::to_string(i) + ".tif");
                if (Encode(path, bitmaps[i].view, jobs[i].format) != ltkit::LTKIT_SUCCESS) ++failures[i];
                const auto bytes = ReadBytes(path);
                // A byte comparison requires the encoder's output to depend on nothing but the
                // request, so anything like a time stamp in the file would break it.
                if (bytes != alone[i]) ++failures[i];
                VectorSink sink;
                if (kTiffCodec.decode(Span(bytes), 1, sink) != ltkit::LTKIT_SUCCESS) ++failures[i];
            }
        });
    // The lambdas hold references to locals of this test, so the threads have to end before those
    // go out of scope and before the counters are read.
    for (auto& t : threads) t.join();
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(failures[i], 0) << "job " << i;
}

}  // namespace
