// The single-image loader of slot 4, which the batch job also uses for its PDF inputs: one
// image (page 1 of a PDF) as a packed DIB. A PDF page goes through the reader's temporary
// file, every other file straight to the toolkit.
#pragma once

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

class CImgFcnv;

// Loads at the object's load depth, its toolkit statuses kept in the object. On 0 `block`
// holds the DIB in a movable global memory block that the caller owns and frees; on failure
// no block is left.
FcnvResult LoadImageToDib(CImgFcnv& object, const WCHAR* path, HGLOBAL* block);

}  // namespace zq
