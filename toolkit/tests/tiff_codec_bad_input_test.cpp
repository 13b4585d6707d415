// Damaged TIFF input as one table: each case fails with a status, prints nothing and (run
// under the sanitizers) neither leaks nor touches memory it does not own.
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ltkit/formats.h"

using namespace tiff_test;
using ltkit::kTiffCodec;

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- little-endian classic TIFF surgery -------------------------------------------------

std::uint32_t Get32(const Bytes& b, std::size_t at) {
    // The top byte is widened before its shift because a value of 128 or more would overflow a
    // signed int at 24 bits.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Bytes 4 to 7 of the header hold the offset of the first directory.
std::uint32_t FirstIfd(const Bytes& b) { return Get32(b, 4); }
// A directory is a 2-byte count, 12 bytes per entry, then the 4-byte offset of the next one. At
// offset 8 with 10 entries the link sits at 8 + 2 + 120 = 130.
std::size_t NextLink(const Bytes& b, std::uint32_t ifd) { return ifd + 2 + 12u * Get16(b, ifd); }

// The entry of `tag` in the directory at `ifd`.
std::size_t Entry(const Bytes& b, std::uint32_t ifd, std::uint16_t tag) {
    for (std::uint16_t i = 0; i < Get16(b, ifd); ++i)
        if (Get16(b, ifd + 2 + 12u * i) == tag) return ifd + 2 + 12u * i;
    // Throwing stops a case from patching unrelated bytes when its tag is absent.
    throw std::runtime_error("tag not found");
}

// Replaces a single-valued tag by a LONG (or SHORT) value.
void SetTag(Bytes& b, std::uint16_t tag, std::uint32_t value, std::uint16_t type = TIFF_LONG) {
    // Only the first directory is changed. Within an entry the tag is at 0, the type at 2, the
    // count at 4 and the value at 8.
    const std::size_t e = Entry(b, FirstIfd(b), tag);
    Put16(b, e + 2, type);
    // With a count of 1 the value fits in the entry itself, so the last field is not read as an
    // offset.
    Put32(b, e + 4, 1);
    if (type == TIFF_SHORT) {
        // A SHORT fills only the first two of the four value bytes; clearing them all first
        // removes what is left of the old value.
        Put32(b, e + 8, 0);
        Put16(b, e + 8, static_cast<std::uint16_t>(value));
    } else {
        Put32(b, e + 8, value);
    }
}

// A one-strip bilevel or gray page written with libtiff into memory.
Bytes MakeFile(const std::string& path, std::uint16_t compression, int bits, int pages = 1, bool tiled = false) {
    // Mode "w" writes in the machine's own byte order, so the little-endian helpers above need a
    // little-endian host.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return {};
    const std::uint32_t width = 64, height = 48;
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        if (tiled) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        } else {
            // One strip for the whole page keeps its offset and byte count inside their directory
            // entries, where SetTag, ScrambleStrip and the cases below read and patch them.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        }
        const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFScanlineSize(tif);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        // 37 leaves 2 when divided by 7, so the product divides evenly only when i does: bytes 0,
        // 7, 14 and so on are 0xF0, the rest 0.
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 37 % 7 ? 0 : 0xF0);
        if (tiled) {
            // A 64 x 48 page has 4 x 3 = 12 tiles of 16 x 16, all with the same content.
            for (std::uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) TIFFWriteEncodedTile(tif, t, buffer.data(), size);
        } else {
            for (std::uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tif, buffer.data(), y, 0);
        }
        // Ends the page and starts an empty directory, which is why each round sets every field
        // again.
        TIFFWriteDirectory(tif);
    }
    // Closing flushes the file, so it must come before the bytes are read back.
    TIFFClose(tif);
    return ReadBytes(path);
}

// Fills the page's strip with noise from a fixed seed.
void ScrambleStrip(Bytes& b) {
    // Only the strip's own bytes change; the directory stays valid, so the damage shows when
    // pixels are decoded, not when the page is described.
    const std::uint32_t ifd = FirstIfd(b);
    const std::uint32_t offset = Get32(b, Entry(b, ifd, TIFFTAG_STRIPOFFSETS) + 8);
    const std::uint32_t count = Get32(b, Entry(b, ifd, TIFFTAG_STRIPBYTECOUNTS) + 8);
    std::mt19937 noise(7);
    for (std::uint32_t i = 0; i < count; ++i) b[offset + i] = static_cast<std::uint8_t>(noise());
}

// One row of the table. `make` returns the damaged bytes and may use the given path for a file
// written by libtiff on the way.
struct BadInput {
    const char* name;
    std::function<Bytes(const std::string& scratch)> make;
    int describe;  // expected describe status (0: any failure)
    int decode;    // expected decode status (0: any failure)
};

// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BadInput& c) { return os << c.name; }

// libtiff measures a strip or tile in the platform's signed size (tmsize_t) and refuses, on
// opening, a directory whose one strip or tile does not fit it: a 32-bit build reads nothing
// of such a page (-21, as for any directory libtiff refuses), where a 64-bit build describes
// it and refuses only to decode it. `result` is what a build whose size holds it gives.
constexpr int WhereAHugeStripOpens(int result) {
    return sizeof(tmsize_t) >= 8 ? result : ltkit::LTKIT_ERROR_FILE_CORRUPT;
}

// The rows go from broken headers through directory links and impossible field values to damaged
// compressed data. Where describe expects success and decode a failure, the directory can still be
// read and the fault lies in the pixels or their size.
const BadInput kBadInputs[] = {
    {"zero_bytes", [](const std::string&) { return Bytes{}; }, ltkit::LTKIT_ERROR_FILE_FORMAT, ltkit::LTKIT_ERROR_FILE_FORMAT},
    {"not_a_tiff",
     [](const std::string&) { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}; },
     ltkit::LTKIT_ERROR_FILE_FORMAT, ltkit::LTKIT_ERROR_FILE_FORMAT},
    {"header_only",
     [](const std::string&) { return Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}; },
     ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"directory_past_the_end",
     [](const std::string&) { return Bytes{'I', 'I', 42, 0, 0, 1, 0, 0, 0, 0}; },
     ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"truncated_before_directory",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_LZW, 8);
         // Keeps the directory's 2-byte count and 4 of the first entry's 12 bytes, so the file
         // ends inside the directory.
         b.resize(FirstIfd(b) + 6);
         return b;
     },
     ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"strip_past_the_end",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8);
         // The strip now starts 4096 bytes after the end of the file, so none of its data exists.
         SetTag(b, TIFFTAG_STRIPOFFSETS, static_cast<std::uint32_t>(b.size()) + 4096);
         return b;
     },
     ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"strip_cut_short",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8);
         const std::uint32_t offset = Get32(b, Entry(b, FirstIfd(b), TIFFTAG_STRIPOFFSETS) + 8);
         // The strip still claims 64 x 48 = 3072 bytes, but only 100 remain from its new start.
         SetTag(b, TIFFTAG_STRIPOFFSETS, static_cast<std::uint32_t>(b.size()) - 100);
         (void)offset;
         return b;
     },
     ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"directory_links_to_itself",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8);
         // The only page names itself as the next one, so following the links without a check
         // would never end.
         Put32(b, NextLink(b, FirstIfd(b)), FirstIfd(b));
         return b;
     },
     ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"second_directory_links_back",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8, 2);
         // The chain runs from page one to page two and back to page one, a loop that a test for
         // self-links alone would miss.
         const std::uint32_t second = Get32(b, NextLink(b, FirstIfd(b)));
         Put32(b, NextLink(b, second), FirstIfd(b));
         return b;
     },
     ltkit::LTKIT_ERROR_FILE_CORRUPT, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"absurd_size_bomb",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_LZW, 8);
         SetTag(b, TIFFTAG_IMAGEWIDTH, 100000);
         SetTag(b, TIFFTAG_IMAGELENGTH, 100000);
         // Rows per strip grows with the height so the page remains one strip, now of 100000 x
         // 100000 = 10,000,000,000 bytes, which a signed 32-bit size cannot hold.
         SetTag(b, TIFFTAG_ROWSPERSTRIP, 100000);
         return b;
     },
     WhereAHugeStripOpens(ltkit::LTKIT_SUCCESS), WhereAHugeStripOpens(ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE)},
    {"width_beyond_any_bitmap",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8);
         // 4294967280 does not fit the signed 32-bit width of a DIB header.
         SetTag(b, TIFFTAG_IMAGEWIDTH, 0xFFFFFFF0u);
         return b;
     },
     0, 0},
    {"zero_width",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8);
         SetTag(b, TIFFTAG_IMAGEWIDTH, 0);
         return b;
     },
     0, 0},
    {"tiles_larger_than_any_image",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8, 1, true);
         // Each tile now claims 2^40 bytes while the image stays 64 x 48, so a limit on the image
         // size alone would not catch it.
         SetTag(b, TIFFTAG_TILEWIDTH, 1u << 20);
         SetTag(b, TIFFTAG_TILELENGTH, 1u << 20);
         return b;
     },
     WhereAHugeStripOpens(ltkit::LTKIT_SUCCESS), 0},
    {"bits_per_sample_zero",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8);
         // The type stays SHORT, as is usual for this tag, so the value alone is wrong.
         SetTag(b, TIFFTAG_BITSPERSAMPLE, 0, TIFF_SHORT);
         return b;
     },
     0, 0},
    {"bits_per_sample_64",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8);
         SetTag(b, TIFFTAG_BITSPERSAMPLE, 64, TIFF_SHORT);
         return b;
     },
     0, 0},
    {"samples_per_pixel_absurd",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 8);
         // One row now needs 64 x 65535 = 4194240 bytes, while the whole strip holds 3072.
         SetTag(b, TIFFTAG_SAMPLESPERPIXEL, 65535, TIFF_SHORT);
         return b;
     },
     ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"palette_without_colour_map",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_NONE, 4);
         // The 4-bit samples become palette indices, but the file has no colour map to look them
         // up in.
         SetTag(b, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE, TIFF_SHORT);
         return b;
     },
     0, 0},
    {"group3_1d_without_eols",
     [](const std::string& s) {
         // Modified Huffman rows without EOL codes, labelled as Group 3: libtiff only warns.
         Bytes b = MakeFile(s, COMPRESSION_CCITTRLE, 1);
         SetTag(b, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3, TIFF_SHORT);
         return b;
     },
     ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"group3_2d_noise",
     [](const std::string& s) {
         // MakeFile sets no Group 3 options, so libtiff writes one-dimensional rows, which the
         // noise then replaces.
         Bytes b = MakeFile(s, COMPRESSION_CCITTFAX3, 1);
         ScrambleStrip(b);
         return b;
     },
     ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"group4_noise",
     [](const std::string& s) {
         // Group 4 codes each row against the one above, so a bad row also spoils those after it.
         Bytes b = MakeFile(s, COMPRESSION_CCITTFAX4, 1);
         ScrambleStrip(b);
         return b;
     },
     ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"group4_cut_short",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_CCITTFAX4, 1);
         const std::size_t e = Entry(b, FirstIfd(b), TIFFTAG_STRIPBYTECOUNTS);
         // The codes stay in the file but the entry admits only a third of them, so a strip of 90
         // bytes would end after 30.
         Put32(b, e + 8, Get32(b, e + 8) / 3);
         return b;
     },
     ltkit::LTKIT_SUCCESS, ltkit::LTKIT_ERROR_FILE_CORRUPT},
    {"lzw_noise",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_LZW, 8);
         ScrambleStrip(b);
         return b;
     },
     ltkit::LTKIT_SUCCESS, 0},
    {"deflate_noise",
     [](const std::string& s) {
         // The noise starts at the strip's first byte, so the zlib header is lost along with the
         // data.
         Bytes b = MakeFile(s, COMPRESSION_ADOBE_DEFLATE, 8);
         ScrambleStrip(b);
         return b;
     },
     ltkit::LTKIT_SUCCESS, 0},
    {"new_jpeg_labelled_old_style",
     [](const std::string& s) {
         Bytes b = MakeFile(s, COMPRESSION_JPEG, 8);
         // Only the label changes; the strip still holds the new-style JPEG data.
         SetTag(b, TIFFTAG_COMPRESSION, COMPRESSION_OJPEG, TIFF_SHORT);
         return b;
     },
     ltkit::LTKIT_SUCCESS, 0},
    {"jpeg_noise",
     [](const std::string& s) {
         // By default libtiff keeps the JPEG tables in a tag of their own, so the noise hits the
         // strip's stream but not the tables.
         Bytes b = MakeFile(s, COMPRESSION_JPEG, 8);
         ScrambleStrip(b);
         return b;
     },
     ltkit::LTKIT_SUCCESS, 0},
};

class TiffBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(TiffBadInput, FailsWithAStatusAndPrintsNothing) {
    const BadInput& c = GetParam();
    ScratchDir dir(c.name);
    // The input is made before stderr is captured, so messages from writing it do not count
    // against the codec.
    const Bytes bytes = c.make(dir.File("made.tif"));
    ltkit::FileDescription description;
    VectorSink sink;
    int described = 0;
    int decoded = 0;
    {
        // The capture covers just the two codec calls. Decode runs whatever describe returned,
        // since it must cope with the same bytes on its own.
        StderrCapture capture(dir.File("stderr.txt"));
        described = kTiffCodec.describe(Span(bytes), 1, &description);
        decoded = kTiffCodec.decode(Span(bytes), 1, sink);
        EXPECT_EQ(capture.Finish(), "");
    }
    // Zero in the table means any negative status will do, so LTKIT_SUCCESS has to be non-zero for
    // the rows that expect it.
    if (c.describe) EXPECT_EQ(described, c.describe);
    else EXPECT_LT(described, 0);
    if (c.decode) EXPECT_EQ(decoded, c.decode);
    else EXPECT_LT(decoded, 0);
}

// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, TiffBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
