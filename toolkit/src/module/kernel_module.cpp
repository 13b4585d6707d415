// Exported functions of the kernel module Ltkrn15u, behind the toolkit's status guard where
// they can allocate.
#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "kernel/status_guard.h"
#include "ltkit.h"

// Exposes the record operations as flat functions that pass their arguments straight on. The DIB
// intake and the colour conversion build new images, so they run inside GuardStatus and report a
// failed allocation as a status; the others call through without it.
LTKIT_EXPORT int L_ConvertFromDIB(BitmapRecord* bitmap, std::uint32_t structSize, const BITMAPINFO* header,
                                  const std::uint8_t* bits) {
    return ltkit::GuardStatus([&] {
        return ltkit::ConvertFromDib(bitmap, structSize, header, bits);
    });
}

// The result is a handle, so failure shows as null and not as a status code.
LTKIT_EXPORT HGLOBAL L_ChangeToDIB(BitmapRecord* bitmap, int type) { return ltkit::ChangeToDib(bitmap, type); }

LTKIT_EXPORT void L_FreeBitmap(BitmapRecord* bitmap) { ltkit::FreeRecord(bitmap); }

LTKIT_EXPORT int L_AccessBitmap(BitmapRecord* bitmap) { return ltkit::AccessBitmap(bitmap); }

LTKIT_EXPORT int L_ReleaseBitmap(BitmapRecord* bitmap) { return ltkit::ReleaseBitmap(bitmap); }

// A positive result is the count of bytes copied.
LTKIT_EXPORT int L_GetBitmapRow(BitmapRecord* bitmap, std::uint8_t* buffer, std::int32_t row, std::uint32_t bytes) {
    return ltkit::GetBitmapRow(bitmap, buffer, row, bytes);
}

LTKIT_EXPORT int L_ColorResBitmap(BitmapRecord* source, BitmapRecord* destination, std::uint32_t structSize,
                                  int bitsPerPixel, std::uint32_t flags, RGBQUAD* palette, HANDLE userPalette,
                                  std::uint32_t colors, LTKIT_CALLBACK callback, void* userData) {
    return ltkit::GuardStatus([&] {
        // The palette is writable in the exported signature but becomes a pointer to const here,
        // so the kernel function does not change it.
        return ltkit::ColorResBitmap(source, destination, structSize, bitsPerPixel, flags, palette, userPalette,
                                     colors, callback, userData);
    });
}
