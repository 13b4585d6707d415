// Bitmap records: which block they own, and handing it over or freeing it exactly once.
#include "kernel/bitmap_record.h"

#include <cstring>

namespace ltkit {

// The signature and the dib handle together decide whether a record owns an image, and HoldsImage
// is the single test of that. AttachBlock frees the old block, fills the fields from the new one's
// header and takes ownership; DetachBlock zeroes the record as it gives the handle away, so a
// second FreeRecord finds nothing.
bool HoldsImage(const BitmapRecord* bitmap) {
    return bitmap != nullptr && bitmap->signature == LTKIT_BITMAP_SIGNATURE && bitmap->dib != nullptr;
}

int CheckRecordSize(std::uint32_t structSize) {
    return structSize == sizeof(BitmapRecord) ? LTKIT_SUCCESS : LTKIT_ERROR_INVALID_PARAMETER;
}

int CheckHoldsImage(const BitmapRecord* bitmap) {
    if (bitmap == nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    return HoldsImage(bitmap) ? LTKIT_SUCCESS : LTKIT_ERROR_BITMAP_EMPTY;
}

void AttachBlock(BitmapRecord* bitmap, DibBlock block) {
    // This reads the record's old signature and handle, so the record must be initialised, for
    // instance zeroed, before its first use.
    FreeRecord(bitmap);
    std::memset(bitmap, 0, sizeof *bitmap);
    {
        LockedDib dib(block.Get());
        if (dib.ok()) {
            const ImageRef v = dib.view();
            bitmap->width = v.width;
            bitmap->height = v.height;
            bitmap->bitsPerPixel = v.bitsPerPixel;
            bitmap->stride = StrideOf(v.width, v.bitsPerPixel);
            // With 256 palette entries this is 40 + 4 * 256 = 1064.
            bitmap->bitsOffset = static_cast<std::uint32_t>(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * v.paletteSize);
            bitmap->paletteSize = v.paletteSize;
            bitmap->xResolution = v.xResolution;
            bitmap->yResolution = v.yResolution;
            if (v.paletteSize > 0 && PaletteIsGray(v.palette, v.paletteSize)) bitmap->flags |= BITMAP_FLAG_GRAY;
        }
    }
    bitmap->structSize = sizeof(BitmapRecord);
    bitmap->signature = LTKIT_BITMAP_SIGNATURE;
    bitmap->order = ORDER_BGR;
    bitmap->dib = block.Release();
}

HGLOBAL DetachBlock(BitmapRecord* bitmap) {
    if (!HoldsImage(bitmap)) return nullptr;
    HGLOBAL block = bitmap->dib;
    // Undoes the outstanding locks while accessCount is still known; the memset below erases it.
    for (; bitmap->accessCount > 0; --bitmap->accessCount) GlobalUnlock(block);
    std::memset(bitmap, 0, sizeof *bitmap);
    return block;
}

void FreeRecord(BitmapRecord* bitmap) {
    HGLOBAL block = DetachBlock(bitmap);
    if (block != nullptr) GlobalFree(block);
}

}  // namespace ltkit
