// The codec's read operations: a page's description and its decoding.

#include <new>

#include "file/codecs/tiff_codec.h"
#include "file/codecs/tiff_page.h"
#include "ltkit/formats.h"
#include "ltkit/status.h"

namespace ltkit {
namespace {

// The save format closest to a page's coding.
int ClosestFormat(std::uint16_t compression) {
    if (compression == COMPRESSION_NONE) return FORMAT_TIFF;
    if (compression == COMPRESSION_CCITTFAX3) return FORMAT_TIFF_CCITT_G3;
    // A Group 4, LZW or JPEG page alike reports the compressed format here; the exact coding still
    // reaches the caller through out->compression.
    return FORMAT_TIFF_COMPRESSED;
}

}  // namespace

int DescribeTiff(ByteSpan file, int page, FileDescription* out) {
    if (out == nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    TiffPage opened;
    const int status = OpenTiffPage(file, page, opened);
    // Leaves before anything is written, so *out keeps its former contents when the page cannot be
    // opened.
    if (status < 1) return status;
    out->image = opened.layout.header;
    out->pageCount = opened.pageCount;
    out->formatCode = ClosestFormat(opened.layout.compression);
    out->compression = opened.layout.compression;
    return LTKIT_SUCCESS;
}

// The opened page stays on this stack frame until decoding ends, because its libtiff handle points
// into the stream and diagnostics stored beside it.
int DecodeTiff(ByteSpan file, int page, ImageSink& sink) {
    TiffPage opened;
    const int status = OpenTiffPage(file, page, opened);
    if (status < 1) return status;
    return DecodeTiffPage(opened, sink);
}

}  // namespace ltkit
