// The TIFF codec's three operations, each in its own file: reading a page's description,
// decoding a page, encoding a page.
#pragma once

#include "file/codec.h"

namespace ltkit {

int DescribeTiff(ByteSpan file, int page, FileDescription* out);
int DecodeTiff(ByteSpan file, int page, ImageSink& sink);
int EncodeTiff(const SaveRequest& request);

}  // namespace ltkit
