// Device contexts: printer contexts of the installed XPS printer and memory contexts, their
// capabilities, mapping and stretching modes.
#include "export_guard.h"
#include "gdi_objects.h"
#include "spooler_printers.h"
#include "winapi/kernel.h"
#include "xps_document_writer.h"

using winapi::DcObject;
using winapi::GdiObject;

// Only the device name selects the printer, and custom device settings are refused.
WINAPI_EXPORT HDC WINAPI CreateDCW(LPCWSTR, LPCWSTR pwszDevice, LPCWSTR, const DEVMODEW* pdm) {
    if (pwszDevice == nullptr || pdm != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return winapi::GuardExport<HDC>(nullptr, [&]() -> HDC {
        // The printer is addressed by its device name; only XPS-writer printers can be driven.
        if (!winapi::IsXpsPrinter(pwszDevice)) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return nullptr;
        }
        auto dc = std::make_shared<DcObject>(GdiObject::Kind::PrinterDc);
        dc->geometry = winapi::PrinterGeometry();
        // The lock is taken only for the registration, so the printer lookup above does not hold
        // up other GDI calls.
        auto lock = winapi::LockGdi();
        return reinterpret_cast<HDC>(winapi::AddGdiObject(std::move(dc)));
    });
}

// A null handle gives a screen-like context. Otherwise the reference's geometry is copied, so a
// memory context made from a printer context reports printer capabilities, and deleting the
// reference later does not affect it.
WINAPI_EXPORT HDC WINAPI CreateCompatibleDC(HDC hdc) {
    return winapi::GuardExport<HDC>(nullptr, [&]() -> HDC {
        auto lock = winapi::LockGdi();
        winapi::DeviceGeometry geometry = winapi::DisplayGeometry();
        if (hdc != nullptr) {
            std::shared_ptr<DcObject> reference = winapi::FindDc(hdc);
            if (!reference) return nullptr;
            geometry = reference->geometry;
        }
        auto dc = std::make_shared<DcObject>(GdiObject::Kind::MemoryDc);
        dc->geometry = geometry;
        // A memory context starts with a bitmap selected, so the first SelectObject has a previous
        // handle to return and the caller can put it back before deleting its own bitmap.
        dc->selectedBitmap = winapi::StockBitmap();
        return reinterpret_cast<HDC>(winapi::AddGdiObject(std::move(dc)));
    });
}

WINAPI_EXPORT BOOL WINAPI DeleteDC(HDC hdc) {
    auto lock = winapi::LockGdi();
    // The kind is checked before removal: a bitmap's handle must stay in the table, and the cast
    // on the next line holds only for device contexts.
    if (!winapi::FindDc(hdc)) return FALSE;
    std::shared_ptr<DcObject> dc = std::static_pointer_cast<DcObject>(winapi::RemoveGdiObject(hdc));
    // Unlinking the selected bitmap lets DeleteObject accept it afterwards. A printer context has
    // none, and the lookup of null finds nothing.
    if (std::shared_ptr<winapi::BitmapObject> bitmap = winapi::FindBitmap(dc->selectedBitmap)) {
        if (!bitmap->stock) bitmap->selectedInto = nullptr;
    }
    // A job still open is abandoned with its temporary file, as an aborted job is.
    dc->job.reset();
    return TRUE;
}

// Unknown indexes give 0, the same value as an invalid handle, but only the latter sets the last
// error.
WINAPI_EXPORT int WINAPI GetDeviceCaps(HDC hdc, int index) {
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = winapi::FindDc(hdc);
    if (!dc) return 0;
    const winapi::DeviceGeometry& g = dc->geometry;
    switch (index) {
    case TECHNOLOGY: return g.printer ? DT_RASPRINTER : DT_RASDISPLAY;
    // Millimetres are pixels * 25.4 / dpi, scaled by ten to stay in integers and widened to 64
    // bits for the product. The 1920 x 1080 display at 96 dpi gives 508 and, truncated from
    // 285.75, 285. The geometry must have its dpi set, as the default 0 would divide by zero.
    case HORZSIZE: return static_cast<int>(g.horizontalResolution * 254LL / (g.dpiX * 10LL));
    case VERTSIZE: return static_cast<int>(g.verticalResolution * 254LL / (g.dpiY * 10LL));
    case HORZRES: return g.horizontalResolution;
    case VERTRES: return g.verticalResolution;
    case BITSPIXEL: return g.bitsPerPixel;
    case PLANES: return 1;
    case LOGPIXELSX: return g.dpiX;
    case LOGPIXELSY: return g.dpiY;
    // The paper's size and margins have a meaning for printers only, so other contexts report 0
    // even though DisplayGeometry fills in a physical size.
    case PHYSICALWIDTH: return g.printer ? g.physicalWidth : 0;
    case PHYSICALHEIGHT: return g.printer ? g.physicalHeight : 0;
    case PHYSICALOFFSETX: return g.printer ? g.offsetX : 0;
    case PHYSICALOFFSETY: return g.printer ? g.offsetY : 0;
    default: return 0;
    }
}

// Stores the mode and returns the old one. An injected test fault fails the call before the lock
// is taken and leaves the context as it was.
WINAPI_EXPORT int WINAPI SetMapMode(HDC hdc, int iMode) {
    if (winapi::ConsumeGdiFault(WINAPI_TEST_FAULT_SET_MAP_MODE)) return 0;
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = winapi::FindDc(hdc);
    if (!dc) return 0;
    // The valid modes run from 1 to 8, so a returned 0 can only mean failure.
    if (iMode < MM_TEXT || iMode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int previous = dc->mapMode;
    dc->mapMode = iMode;
    return previous;
}

WINAPI_EXPORT int WINAPI GetMapMode(HDC hdc) {
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = winapi::FindDc(hdc);
    return dc ? dc->mapMode : 0;
}

// Works as SetMapMode does, with its own test fault and a range of 1 to 4; a refused mode leaves
// the old one in force.
WINAPI_EXPORT int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    if (winapi::ConsumeGdiFault(WINAPI_TEST_FAULT_SET_STRETCH_BLT_MODE)) return 0;
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = winapi::FindDc(hdc);
    if (!dc) return 0;
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

// 0 means an invalid handle, since the stored mode starts at BLACKONWHITE and SetStretchBltMode
// lets no 0 in.
WINAPI_EXPORT int WINAPI GetStretchBltMode(HDC hdc) {
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = winapi::FindDc(hdc);
    return dc ? dc->stretchMode : 0;
}
