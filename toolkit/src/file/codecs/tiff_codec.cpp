// TIFF (libtiff): every page of a multi-page file, written as format 3 (uncompressed), 17
// (CCITT Group 4 at 1 bit per pixel, LZW otherwise) and 27 (bilevel CCITT Group 3 1-D in
// one strip, the page file that the PDF writer embeds).
#include <cstring>

#include "file/codecs/tiff_codec.h"
#include "ltkit/formats.h"

namespace ltkit {
namespace {

bool SniffTiff(const std::uint8_t* head, std::size_t size) {
    if (head == nullptr || size < 4) return false;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

const int kTiffWrites[] = {FORMAT_TIFF, FORMAT_TIFF_COMPRESSED, FORMAT_TIFF_CCITT_G3, FORMAT_NONE};

}  // namespace

extern const Codec kTiffCodec;
const Codec kTiffCodec = {"TIFF", SniffTiff, DescribeTiff, DecodeTiff, EncodeTiff, kTiffWrites};

}  // namespace ltkit
