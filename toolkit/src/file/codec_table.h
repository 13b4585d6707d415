// The one table of codecs, and finding a codec by content or by save format code.
#pragma once

#include "file/codec.h"

namespace ltkit {

extern const Codec kBmpCodec;
extern const Codec kPngCodec;
extern const Codec kJpegCodec;
extern const Codec kTiffCodec;
extern const Codec kGifCodec;
extern const Codec kPdfCodec;

// Every codec, in the order their signatures are tried.
struct CodecTable {
    const Codec* const* begin() const;
    const Codec* const* end() const;
};
CodecTable Codecs();

// The codec whose signature the content carries, or null.
const Codec* FindCodecByContent(ByteSpan file);

// The codec that writes `formatCode`, or null (FORMAT_NONE and unknown codes).
const Codec* FindCodecForFormat(int formatCode);

// True for the formats that hold several pages (the TIFF codes).
bool FormatHoldsPages(int formatCode);

}  // namespace ltkit
