// The codec table: every format the toolkit reads or writes, one codec each.
#include "file/codec_table.h"

#include <iterator>

#include "ltkit.h"

namespace ltkit {
namespace {

const Codec* const kCodecTable[] = {&kBmpCodec, &kPngCodec, &kJpegCodec, &kTiffCodec, &kGifCodec, &kPdfCodec};

// Enough leading bytes for every codec's signature test (a PDF's header may follow up to
// 1024 bytes of other data).
constexpr std::size_t kSniffBytes = 1024;

}  // namespace

const Codec* const* CodecTable::begin() const { return std::begin(kCodecTable); }
const Codec* const* CodecTable::end() const { return std::end(kCodecTable); }
CodecTable Codecs() { return {}; }

const Codec* FindCodecByContent(ByteSpan file) {
    if (file.data == nullptr || file.size == 0) return nullptr;
    const std::size_t head = file.size < kSniffBytes ? file.size : kSniffBytes;
    for (const Codec* codec : kCodecTable)
        if (codec->sniff(file.data, head)) return codec;
    return nullptr;
}

const Codec* FindCodecForFormat(int formatCode) {
    if (formatCode == FORMAT_NONE) return nullptr;
    for (const Codec* codec : kCodecTable) {
        if (codec->encode == nullptr || codec->writes == nullptr) continue;
        for (const int* f = codec->writes; *f != FORMAT_NONE; ++f)
            if (*f == formatCode) return codec;
    }
    return nullptr;
}

bool FormatHoldsPages(int formatCode) {
    return formatCode == FORMAT_TIFF || formatCode == FORMAT_TIFF_COMPRESSED || formatCode == FORMAT_TIFF_CCITT_G3;
}

}  // namespace ltkit
