// The single-image loader of slot 4, which the batch job also uses for its PDF inputs: one
// image (page 1 of a PDF) as a packed DIB. A PDF page goes through the reader's temporary
// file, every other file straight to the toolkit.
#pragma once

#include <cstdint>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

class CImgFcnv;

// Which reader took a file's page: the toolkit (a raster file, or a PDF the library's own
// reader does not take) or the library's PDF reader, whose page image the toolkit decodes.
// A caller that reads the input again uses the same one, so that it sees the same image.
enum class PageReader : std::uint8_t { kToolkit, kLibraryPdf };

// Loads at the object's load depth, its toolkit statuses kept in the object. On 0 `block`
// holds the DIB in a movable global memory block that the caller owns and frees; on failure
// no block is left. `reader`, when given, receives the reader that took the file.
FcnvResult LoadImageToDib(CImgFcnv& object, const WCHAR* path, HGLOBAL* block, PageReader* reader = nullptr);

}  // namespace zq
