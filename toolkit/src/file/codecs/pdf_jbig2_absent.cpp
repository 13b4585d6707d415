// JBIG2 data of a PDF image in a build without jbig2dec (ZQ_JBIG2 off): the coding is
// refused with its own status, so a host can tell such a page from a damaged one.
#include "file/codecs/pdf_samples.h"
#include "ltkit.h"

namespace ltkit {

int DecodeJbig2Samples(ByteSpan, ByteSpan, std::int32_t, std::int32_t, PdfSamples*) {
    return LTKIT_ERROR_CODING_NOT_BUILT;
}

}  // namespace ltkit
