// TIFF (libtiff): every page of a multi-page file, written as format 3 (uncompressed), 17
// (CCITT Group 4 at 1 bit per pixel, LZW otherwise) and 27 (bilevel CCITT Group 3 1-D in
// one strip, the page file that the PDF writer embeds).
#include "file/codecs/tiff_codec.h"
#include "file/codecs/tiff_page.h"
#include "ltkit/formats.h"

namespace ltkit {
namespace {

const int kTiffWrites[] = {FORMAT_TIFF, FORMAT_TIFF_COMPRESSED, FORMAT_TIFF_CCITT_G3, FORMAT_NONE};

}  // namespace

extern const Codec kTiffCodec;
const Codec kTiffCodec = {"TIFF", IsTiffSignature, DescribeTiff, DecodeTiff, EncodeTiff, kTiffWrites};

}  // namespace ltkit
