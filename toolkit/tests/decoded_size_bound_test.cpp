// Decompression bombs: a file whose data cannot hold the image it declares is refused
// before the decoder asks its sink for the image's memory, while honest pages coded as
// tightly as their coding allows (blank pages) still decode.
#include "tiff_test_util.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <functional>

namespace ltkit {
// Builds TIFF and GIF files with the real libraries and checks when the decoder asks its sink for
// memory. Some files claim a size that their few bytes of data cannot fill; the others are blank
// pages that are complete however small they pack. A table pairs a maker function with the
// expected outcome, and a single test makes the file, describes it, decodes it and looks at both
// the status and the sink's count of begins. Both kinds are needed: the first shows that the bound
// works, the second that it is not too strict.
extern const Codec kGifCodec;
}

using namespace tiff_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One sample per pixel is assumed, so bits is also the pixel depth; compression is the libtiff tag
// value.
struct TiffPage {
    std::uint32_t width, height;
    int bits;
    std::uint16_t compression;
};

// A blank page written with libtiff in one strip; or, with `declared`, a 64 x 48 page of the
// same coding whose directory then claims the declared size over its few bytes of data.
Bytes MakeTiff(const std::string& path, TiffPage page, const TiffPage* declared = nullptr) {
    // With a claim, the coded page is 64 x 48 whatever page says, and only its depth and
    // compression are used.
    const std::uint32_t width = declared ? 64 : page.width, height = declared ? 48 : page.height;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // The rows written below are all zero bits, which this makes white for 1-bit pages, the colour
    // that fax coding packs tightest.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
    // The strongest level brings the blank page close to the best ratio that deflate can reach,
    // which is the hard case for a size bound.
    if (page.compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 9);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // The scanline size follows from the tags set above, so it has to be asked for after them: 64
    // pixels take 8 bytes at 1 bit and 64 bytes at 8 bits.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)), 0);
    for (std::uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFClose(tif);
    if (!declared) return ReadBytes(path);
    // Rewrite the size in place: libtiff writes these tags as single values in the entry.
    tif = TIFFOpen(path.c_str(), "r+");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, declared->width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, declared->height);
    // The rows per strip grow with the length so that the page still has one strip, matching the
    // single offset and byte count already in the directory.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, declared->height);
    TIFFRewriteDirectory(tif);
    TIFFClose(tif);
    return ReadBytes(path);
}

// A GIF of one frame on a screen, written by giflib; with `rows` < frameHeight only that many
// rows are coded and the file ends there.
Bytes MakeGif(const std::string& path, int screenWidth, int screenHeight, int frameWidth, int frameHeight,
              int rows) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return {};
    GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    // The library works on its own copies of the map, so this one stays ours and is freed after
    // the close.
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 1, 0, map);
    EGifPutImageDesc(gif, 0, 0, frameWidth, frameHeight, false, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frameWidth), 0);
    for (int y = 0; y < rows; ++y) EGifPutLine(gif, line.data(), frameWidth);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    Bytes bytes = ReadBytes(path);
    // Closing the file appended a one-byte trailer, and cutting it makes the data simply stop. The
    // size check keeps an empty read from wrapping around in the subtraction.
    if (rows < frameHeight && bytes.size() > 1) bytes.resize(bytes.size() - 1);  // no trailer
    return bytes;
}

// The file comes from a function so that it is made when its test runs, in that test's own
// directory, and not while the table is set up.
struct BoundCase {
    const char* name;
    const ltkit::Codec* codec;
    std::function<Bytes(const std::string& path)> make;
    bool refused;  // true: refused before the sink is asked; false: decodes
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

const TiffPage kG4Page{64, 48, 1, COMPRESSION_CCITTFAX4};
const TiffPage kLzwPage{64, 48, 8, COMPRESSION_LZW};
const TiffPage kRawPage{64, 48, 8, COMPRESSION_NONE};
const TiffPage kPackBitsPage{64, 48, 8, COMPRESSION_PACKBITS};
const TiffPage kDeflatePage{64, 48, 8, COMPRESSION_ADOBE_DEFLATE};

// Seven files that must be refused come first, then six that must decode. Each compression in the
// first group returns in the second with an honest page.
const BoundCase kBoundCases[] = {
    {"TiffG4RowsBeyondItsData", &ltkit::kTiffCodec,
     [](const std::string& p) {
         // Even a blank row costs at least one bit in this coding, so 32000 rows need 4000 bytes
         // or more, far beyond what 48 blank rows take. Decoded, the claim would fill about 1 GB.
         const TiffPage claim{262144, 32000, 1, COMPRESSION_CCITTFAX4};
         return MakeTiff(p, kG4Page, &claim);
     },
     true},
    {"TiffLzwBeyondItsData", &ltkit::kTiffCodec,
     [](const std::string& p) {
         // The claim is 400,000,000 bytes, while the strip was coded from just 3072.
         const TiffPage claim{20000, 20000, 8, COMPRESSION_LZW};
         return MakeTiff(p, kLzwPage, &claim);
     },
     true},
    {"TiffUncompressedBeyondItsData", &ltkit::kTiffCodec,
     [](const std::string& p) {
         // Without compression the sum is exact: 16,000,000 bytes claimed, 3072 stored.
         const TiffPage claim{4000, 4000, 8, COMPRESSION_NONE};
         return MakeTiff(p, kRawPage, &claim);
     },
     true},
    {"TiffPackBitsBeyondItsData", &ltkit::kTiffCodec,
     [](const std::string& p) {
         // Two coded bytes yield at most 128, so 64,000,000 bytes need at least 1,000,000 coded
         // ones; the small page has about 96.
         const TiffPage claim{8000, 8000, 8, COMPRESSION_PACKBITS};
         return MakeTiff(p, kPackBitsPage, &claim);
     },
     true},
    {"TiffDeflateBeyondItsData", &ltkit::kTiffCodec,
     [](const std::string& p) {
         // Deflate expands about 1032 times at best, so 256,000,000 bytes need roughly 248,000
         // coded ones.
         const TiffPage claim{16000, 16000, 8, COMPRESSION_ADOBE_DEFLATE};
         return MakeTiff(p, kDeflatePage, &claim);
     },
     true},
    {"GifFrameBeyondItsData", &ltkit::kGifCodec, [](const std::string& p) { return MakeGif(p, 20000, 20000, 20000, 20000, 1); },
     true},
    {"GifScreenBeyondItsData", &ltkit::kGifCodec, [](const std::string& p) { return MakeGif(p, 30000, 30000, 1, 1, 1); },
     true},
    {"TiffG4BlankPage", &ltkit::kTiffCodec,
     [](const std::string& p) { return MakeTiff(p, {10000, 14000, 1, COMPRESSION_CCITTFAX4}); }, false},
    {"TiffLzwBlankPage", &ltkit::kTiffCodec,
     [](const std::string& p) { return MakeTiff(p, {4000, 4000, 8, COMPRESSION_LZW}); }, false},
    {"TiffPackBitsBlankPage", &ltkit::kTiffCodec,
     [](const std::string& p) { return MakeTiff(p, {2000, 2000, 8, COMPRESSION_PACKBITS}); }, false},
    {"TiffDeflateBlankPage", &ltkit::kTiffCodec,
     [](const std::string& p) { return MakeTiff(p, {4000, 4000, 8, COMPRESSION_ADOBE_DEFLATE}); }, false},
    {"TiffUncompressedPage", &ltkit::kTiffCodec,
     [](const std::string& p) { return MakeTiff(p, {1000, 1000, 8, COMPRESSION_NONE}); }, false},
    {"GifBlankScreen", &ltkit::kGifCodec, [](const std::string& p) { return MakeGif(p, 4000, 4000, 4000, 4000, 4000); },
     false},
};

class DecodedSizeBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DecodedSizeBound, DataThatCannotHoldTheImageIsRefusedBeforeItsMemory) {
    const BoundCase& c = GetParam();
    ScratchDir dir(c.name);
    const Bytes bytes = c.make(dir.File("made"));
    // An empty result means that the library could not make the file, which must not pass as a
    // refusal by the codec.
    ASSERT_FALSE(bytes.empty());
    ltkit::FileDescription description;
    // Describing works even for the files to be refused, which shows that the header is readable
    // and that the refusal comes from the amount of data.
    ASSERT_EQ(c.codec->describe(Span(bytes), 1, &description), ltkit::LTKIT_SUCCESS) << "the file declares its size";
    VectorSink sink;
    const int decoded = c.codec->decode(Span(bytes), 1, sink);
    if (c.refused) {
        EXPECT_EQ(decoded, ltkit::LTKIT_ERROR_FILE_CORRUPT);
        // The status alone would not tell whether memory was asked for first, so the count of
        // begins is checked too.
        EXPECT_EQ(sink.begins, 0) << "no image memory asked for";
    } else {
        EXPECT_EQ(decoded, ltkit::LTKIT_SUCCESS) << bytes.size() << " bytes";
        EXPECT_EQ(sink.header.width, description.image.width);
        EXPECT_EQ(sink.header.height, description.image.height);
    }
}

// GoogleTest needs the names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, DecodedSizeBound, ::testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
