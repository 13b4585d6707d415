// The directory chain of a TIFF file, walked from the raw bytes: where each page's
// directory starts, without parsing any of them. Counting the pages of a long file and
// reaching one of them then costs a hop per page instead of a full directory read.
#pragma once

#include <cstdint>
#include <vector>

#include "file/codec.h"

namespace ltkit {

// Fills `offsets` with the offset of every directory in chain order. Returns a status:
// LTKIT_ERROR_FILE_CORRUPT when the chain does not end (a link back into it) or a directory lies
// outside the file; LTKIT_ERROR_FILE_FORMAT for a header that is not TIFF or BigTIFF.
int WalkTiffDirectoryChain(ByteSpan file, std::vector<std::uint64_t>* offsets);

}  // namespace ltkit
