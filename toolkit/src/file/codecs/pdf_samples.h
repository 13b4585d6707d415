// The PDF codec's inner pieces: an image's samples as a PDF reader sees them after its
// filters (rows top-down, each padded to a byte), and the decoders of the image filters
// that qpdf leaves to us. Every decoder traps its library's errors and returns a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file/codec.h"

namespace ltkit {

struct PdfSamples {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int components = 1;
    int bitsPerComponent = 8;
    std::vector<std::uint8_t> data;

    std::size_t RowBytes() const {
        return static_cast<std::size_t>((std::uint64_t(width) * components * bitsPerComponent + 7) / 8);
    }
};

// Decoded streams past this many bytes are refused: no page image of the toolkit's size
// limit needs more, and a filter bomb stops here instead of filling memory.
constexpr std::size_t kPdfMaxDecodedBytes = std::size_t{1} << 30;

// Parameters of /CCITTFaxDecode.
struct CcittParameters {
    int k = 0;
    std::int32_t columns = 1728;
    std::int32_t rows = 0;
    bool encodedByteAlign = false;
    bool endOfLine = false;
    bool blackIs1 = false;
};

// CCITT fax data through libtiff: 1 bit per component, 0 black unless BlackIs1 said so.
int DecodeCcittSamples(ByteSpan data, const CcittParameters& parameters, std::int32_t width, std::int32_t height,
                       PdfSamples* out);

// JBIG2 (embedded stream, optional globals) through jbig2dec: 1 bit, 0 black. A page whose
// information segment gives another size than the image's is refused before it is decoded.
int DecodeJbig2Samples(ByteSpan data, ByteSpan globals, std::int32_t width, std::int32_t height, PdfSamples* out);

// JPEG 2000 through OpenJPEG: every component scaled to 8 bits. A codestream of another
// size than the image's is refused before it is decoded.
int DecodeJpxSamples(ByteSpan data, std::int32_t width, std::int32_t height, PdfSamples* out);
// Only the component count of a JPEG 2000 stream (its header).
int ReadJpxComponents(ByteSpan data, int* components);

// DCT data through the toolkit's JPEG codec, as stored: 1 (gray), 3 (RGB) or 4 (CMYK)
// components of 8 bits. A JPEG frame of another size than the image's is refused before
// it is decoded.
int DecodeDctSamples(ByteSpan data, std::int32_t width, std::int32_t height, PdfSamples* out);

}  // namespace ltkit
