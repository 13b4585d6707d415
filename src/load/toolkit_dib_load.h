// The toolkit half of the single-image loader: a file the toolkit reads, loaded at a
// chosen depth and handed out as a DIB. Free of the conversion object, so that the batch
// job's workers load exactly as the object does, each keeping the statuses for itself.
#pragma once

#include <cstdint>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

// Loads `file` at `bitsPerPixel` (0: the file's own depth). Every toolkit status is stored
// in `lastStatus` before it is tested. On 0 `block` holds the DIB; otherwise no block.
FcnvResult LoadFileWithToolkit(const WCHAR* file, std::uint16_t bitsPerPixel, HGLOBAL* block,
                               std::int32_t& lastStatus);

}  // namespace zq
