// Finding page k of a long multi-page TIFF without walking its directory chain from the
// start at every call. The chain of each file version is walked once; afterwards every
// stride-th directory offset is remembered process-wide with a hash of that directory's
// bytes, and a page is reached by a few hops from the nearest one before it, the
// directory it starts from and each hop checked against the file's bytes.
#pragma once

#include <cstdint>

#include "file/codec.h"
#include "file/codecs/tiff_chain.h"

namespace ltkit {

// The layout, the offset of page `page`'s directory (from 1) and the file's page count.
// Returns a status: LTKIT_ERROR_PAGE_NOT_FOUND past the last page (the count is still
// given), or that of the chain walk for a damaged chain.
int FindTiffDirectory(ByteSpan file, int page, TiffChainLayout* layout, std::uint64_t* offset,
                      int* pageCount);

// Forgets every remembered file (for tests).
void ClearTiffDirectoryIndex();

// How many lookups the remembered offsets have answered in this process (for tests).
std::uint64_t TiffDirectoryIndexAnswers();

}  // namespace ltkit
