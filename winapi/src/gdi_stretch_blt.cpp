// StretchBlt from a memory context onto a printed page: the source rectangle becomes an
// image placed at the destination rectangle.
#include <cstdint>

#include "export_guard.h"
#include "gdi_objects.h"
#include "spooler_printers.h"
#include "winapi/kernel.h"
#include "xps_document_writer.h"

namespace {

// Logical units per inch of the fixed mapping modes (y grows upwards in all of them).
int UnitsPerInch(int mapMode) {
    switch (mapMode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;  // MM_TEXT and the scalable modes at their default extents: 1:1
    }
}

// Device coordinates of a logical rectangle; false when it leaves the 32-bit range.
bool ToDevice(const winapi::DcObject& dc, std::int64_t x, std::int64_t y, std::int64_t w,
              std::int64_t h, winapi::PixelRect& out) {
    const int units = UnitsPerInch(dc.mapMode);
    if (units != 0) {
        x = x * dc.geometry.dpiX / units;
        w = w * dc.geometry.dpiX / units;
        y = -y * dc.geometry.dpiY / units;
        h = h * dc.geometry.dpiY / units;
    }
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX || w <= 0 ||
        w > INT32_MAX || h <= 0 || h > INT32_MAX)
        return false;
    out.x = static_cast<std::int32_t>(x);
    out.y = static_cast<std::int32_t>(y);
    out.width = static_cast<std::int32_t>(w);
    out.height = static_cast<std::int32_t>(h);
    return true;
}

}  // namespace

WINAPI_EXPORT BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest,
                                     HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc,
                                     DWORD rop) {
    if (winapi::ConsumeGdiFault(WINAPI_TEST_FAULT_STRETCH_BLT)) return FALSE;
    auto lock = winapi::LockGdi();
    std::shared_ptr<winapi::DcObject> dest = winapi::FindDc(hdcDest);
    std::shared_ptr<winapi::DcObject> source = winapi::FindDc(hdcSrc);
    if (!dest || !source) return FALSE;
    if (rop != SRCCOPY || dest->kind != winapi::GdiObject::Kind::PrinterDc ||
        source->kind != winapi::GdiObject::Kind::MemoryDc || !dest->job ||
        !dest->job->PageOpen()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<winapi::BitmapObject> bitmap = winapi::FindBitmap(source->selectedBitmap);
    winapi::PixelRect from;
    winapi::PixelRect to;
    if (!bitmap || bitmap->stock || wDest <= 0 || hDest <= 0 ||
        !ToDevice(*source, xSrc, ySrc, wSrc, hSrc, from) ||
        !ToDevice(*dest, xDest, yDest, wDest, hDest, to) || from.x < 0 || from.y < 0 ||
        std::int64_t{from.x} + from.width > bitmap->width ||
        std::int64_t{from.y} + from.height > bitmap->height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return winapi::GuardExport<BOOL>(FALSE, [&]() -> BOOL {
        if (dest->job->DrawBitmap(*bitmap, from, to)) return TRUE;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    });
}
