// Bitmaps: made from DIBs, described, selected into memory contexts and deleted.
#include <cstring>

#include "export_guard.h"
#include "gdi_objects.h"
#include "winapi/kernel.h"

using winapi::BitmapObject;
using winapi::DcObject;
using winapi::GdiObject;

namespace {

// How many bytes of header, masks and colour table a DIB header declares, so that parsing
// reads no further than the caller's structure reaches.
std::size_t DeclaredHeaderBytes(const BITMAPINFO* info) {
    // Both header layouts begin with their own 32-bit size, so this field can be read before the
    // layout is known.
    const DWORD headerSize = info->bmiHeader.biSize;
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(info);
        // The core header has no colour count, so the depth implies a full table of 3-byte
        // entries: 8 bits give 12 + 3 * 256 = 780 bytes.
        const std::size_t colours = core->bcBitCount <= 8 ? (std::size_t{1} << core->bcBitCount) : 0;
        return headerSize + 3 * colours;
    }
    // Zero means an unsupported header size, and the caller refuses it.
    if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > 124) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A count of zero stands for the full table at 8 bits or less. A larger count than the depth
    // can index is capped, so 1000 colours at 4 bits count as 16.
    std::size_t colours = h.biClrUsed;
    if (colours == 0 && h.biBitCount <= 8) colours = std::size_t{1} << h.biBitCount;
    if (h.biBitCount <= 8 && colours > (std::size_t{1} << h.biBitCount)) {
        colours = std::size_t{1} << h.biBitCount;
    }
    if (h.biBitCount > 8) colours = 0;
    // Masks are counted separately only after the 40-byte header. A 32-bit BI_BITFIELDS image thus
    // declares 40 + 12 = 52 bytes, and an 8-bit one with 16 colours and no masks 40 + 64 = 104.
    const bool masks = (h.biCompression == BI_BITFIELDS || h.biCompression == 6) &&
                       headerSize == sizeof(BITMAPINFOHEADER);
    return headerSize + (masks ? (h.biCompression == 6 ? 16 : 12) : 0) + 4 * colours;
}

}  // namespace

// The context is only checked for validity, and null is accepted. The image is described by pbmi
// alone; pbmih just has to be non-null.
WINAPI_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                            const void* pjBits, const BITMAPINFO* pbmi,
                                            UINT iUsage) {
    auto lock = winapi::LockGdi();
    if (hdc != nullptr && !winapi::FindDc(hdc)) return nullptr;
    // Only initialised bitmaps from RGB colour tables are made.
    if (pbmih == nullptr || pbmi == nullptr || pjBits == nullptr || flInit != CBM_INIT ||
        iUsage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t headerBytes = DeclaredHeaderBytes(pbmi);
    zqdib::DibDescription desc;
    if (headerBytes == 0 ||
        zqdib::ParseDibHeader(reinterpret_cast<const std::uint8_t*>(pbmi), headerBytes, &desc) !=
            zqdib::Status::Ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return winapi::GuardExport<HBITMAP>(nullptr, [&]() -> HBITMAP {
        // The caller passes no buffer length, so the size computed from the header is the bound on
        // what is read from pjBits. On null, MakeBitmap has set the last error.
        std::shared_ptr<BitmapObject> bitmap =
            winapi::MakeBitmap(desc, static_cast<const std::uint8_t*>(pjBits), desc.bitsSize, false, false);
        if (!bitmap) return nullptr;
        return reinterpret_cast<HBITMAP>(winapi::AddGdiObject(std::move(bitmap)));
    });
}

// Only bitmaps are described; any other handle gives 0. A null buffer asks for the size needed,
// and a short buffer is refused with nothing written.
WINAPI_EXPORT int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
    auto lock = winapi::LockGdi();
    std::shared_ptr<BitmapObject> bitmap = winapi::FindBitmap(h);
    if (!bitmap) return 0;
    constexpr int kSize = static_cast<int>(sizeof(BITMAP));
    if (pv == nullptr) return kSize;
    if (c < kSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    BITMAP description{};
    description.bmType = 0;
    description.bmWidth = bitmap->width;
    description.bmHeight = bitmap->height;
    description.bmWidthBytes = static_cast<LONG>(bitmap->stride);
    description.bmPlanes = 1;
    description.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
    // The pointer leads into the bitmap's own storage, so it is valid only while the bitmap lives.
    // Other bitmaps report null.
    description.bmBits = bitmap->dibSection ? bitmap->bits.data() : nullptr;
    std::memcpy(pv, &description, sizeof description);
    return kSize;
}

// Keeps two links in step: the context's selectedBitmap and the bitmap's selectedInto, which
// DeleteObject and DeleteDC rely on.
WINAPI_EXPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = winapi::FindDc(hdc);
    if (!dc) return nullptr;
    std::shared_ptr<BitmapObject> bitmap = winapi::FindBitmap(h);
    if (!bitmap) return nullptr;
    // A bitmap may be in one memory context at a time. The stock bitmap is exempt, since every new
    // memory context holds it, and it never records an owner.
    if (dc->kind != GdiObject::Kind::MemoryDc ||
        (!bitmap->stock && bitmap->selectedInto != nullptr && bitmap->selectedInto != hdc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HGDIOBJ previous = dc->selectedBitmap;
    if (previous == h) return previous;
    // The old bitmap is freed for other contexts or for deletion before the new link is made.
    if (std::shared_ptr<BitmapObject> old = winapi::FindBitmap(previous)) {
        if (!old->stock) old->selectedInto = nullptr;
    }
    if (!bitmap->stock) bitmap->selectedInto = hdc;
    dc->selectedBitmap = h;
    return previous;
}

// Handles of device contexts are refused here, as FindBitmap does not accept them; DeleteDC
// releases those.
WINAPI_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    auto lock = winapi::LockGdi();
    std::shared_ptr<BitmapObject> bitmap = winapi::FindBitmap(ho);
    if (!bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Deleting the stock bitmap reports success but leaves it registered, because other contexts
    // may hold it.
    if (bitmap->stock) return TRUE;
    if (bitmap->selectedInto != nullptr) {
        // Still selected: deleting it would leave the context drawing from freed pixels.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    winapi::RemoveGdiObject(ho);
    return TRUE;
}
