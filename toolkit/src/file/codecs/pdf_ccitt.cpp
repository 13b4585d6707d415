// CCITT fax data of a PDF image through libtiff's fax decoder: the data is wrapped in a
// one-strip TIFF directory in memory whose tags say what the filter parameters say
// (Group 4, Group 3 one- or two-dimensional, byte-aligned rows), and the strip is decoded.
// libtiff calls 1 bits black; the samples delivered follow the filter's own convention
// (0 black unless /BlackIs1). A diagnostic of libtiff on the strip fails the decode, so a
// damaged stream never becomes a partly white page.
#include <cstring>
#include <vector>

#include "file/codecs/pdf_samples.h"
#include "file/codecs/tiff_io.h"
#include "ltkit.h"

namespace ltkit {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Tag {
    std::uint16_t id;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    std::uint32_t value;
};

// A little-endian TIFF: header, one directory, then the strip.
std::vector<std::uint8_t> WrapInTiff(ByteSpan data, std::uint16_t compression, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t t4Options) {
    std::vector<Tag> tags = {
        {256, 4, width},       {257, 4, height}, {258, 3, 1}, {259, 3, compression},
        {262, 3, 0 /* min-is-white */}, {273, 4, 0 /* strip offset, set below */},
        {277, 3, 1},           {278, 4, height}, {279, 4, static_cast<std::uint32_t>(data.size)},
    };
    if (compression == COMPRESSION_CCITTFAX3) tags.push_back({292, 4, t4Options});
    if (compression == COMPRESSION_CCITTFAX4) tags.push_back({293, 4, 0});
    const std::uint32_t stripOffset = 8 + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
    std::vector<std::uint8_t> out;
    out.reserve(stripOffset + data.size);
    out.insert(out.end(), {'I', 'I', 42, 0});
    Put32(out, 8);
    Put16(out, static_cast<std::uint16_t>(tags.size()));
    for (const Tag& tag : tags) {
        Put16(out, tag.id);
        Put16(out, tag.type);
        Put32(out, 1);
        const std::uint32_t value = tag.id == 273 ? stripOffset : tag.value;
        if (tag.type == 3) {
            Put16(out, static_cast<std::uint16_t>(value));
            Put16(out, 0);
        } else {
            Put32(out, value);
        }
    }
    Put32(out, 0);
    out.insert(out.end(), data.data, data.data + data.size);
    return out;
}

}  // namespace

int DecodeCcittSamples(ByteSpan data, const CcittParameters& parameters, std::int32_t width, std::int32_t height,
                       PdfSamples* out) {
    if (width <= 0 || height <= 0) return LTKIT_ERROR_FILE_CORRUPT;
    if (parameters.columns != width) return LTKIT_ERROR_FILE_CORRUPT;
    if (parameters.rows > 0 && parameters.rows < height) return LTKIT_ERROR_FILE_CORRUPT;
    if (data.size == 0 || data.size > 0xFFFFFFF0u) return LTKIT_ERROR_FILE_CORRUPT;

    std::uint16_t compression = COMPRESSION_CCITTFAX4;
    std::uint32_t t4Options = 0;
    int faxMode = -1;  // libtiff's default for the compression
    if (parameters.k < 0) {
        if (parameters.encodedByteAlign) faxMode = FAXMODE_BYTEALIGN;
    } else if (parameters.k == 0 && parameters.encodedByteAlign && !parameters.endOfLine) {
        compression = COMPRESSION_CCITTRLE;  // Modified Huffman rows, each from a byte boundary
    } else {
        // Group 3 rows open with end-of-line codes, fill bits ahead of them are skipped.
        compression = COMPRESSION_CCITTFAX3;
        if (parameters.k > 0) t4Options |= GROUP3OPT_2DENCODING;
        if (parameters.encodedByteAlign) t4Options |= GROUP3OPT_FILLBITS;
    }

    const std::vector<std::uint8_t> tiff =
        WrapInTiff(data, compression, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), t4Options);
    TiffMemoryStream stream{tiff.data(), tiff.size(), 0};
    TiffDiagnostics diagnostics;
    TiffPtr tif = OpenTiffForReading(stream, diagnostics);
    if (!tif) return LTKIT_ERROR_FILE_CORRUPT;
    if (faxMode >= 0 && !TIFFSetField(tif.get(), TIFFTAG_FAXMODE, faxMode)) return LTKIT_ERROR_UNSUPPORTED;

    out->width = width;
    out->height = height;
    out->components = 1;
    out->bitsPerComponent = 1;
    const std::size_t rowBytes = out->RowBytes();
    out->data.assign(rowBytes * static_cast<std::size_t>(height), 0);
    const tmsize_t wanted = static_cast<tmsize_t>(out->data.size());
    const int before = diagnostics.errors + diagnostics.warnings;
    const tmsize_t got = TIFFReadEncodedStrip(tif.get(), 0, out->data.data(), wanted);
    if (got != wanted || diagnostics.errors + diagnostics.warnings != before) return LTKIT_ERROR_FILE_CORRUPT;

    // libtiff's 1 is black; the filter's 0 is black unless /BlackIs1.
    if (!parameters.blackIs1)
        for (std::uint8_t& byte : out->data) byte = static_cast<std::uint8_t>(~byte);
    return LTKIT_SUCCESS;
}

}  // namespace ltkit
