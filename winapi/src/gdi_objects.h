// The objects behind GDI handles: bitmaps and device contexts, in one checked handle table,
// and the lock that serialises every GDI call.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "winapi/gdi.h"
#include "zqdib/reader.h"

namespace winapi {

class XpsDocumentWriter;

struct GdiObject {
    enum class Kind { Bitmap, MemoryDc, PrinterDc };
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    const Kind kind;
};

// Pixels in DIB layout: bottom-up rows of `stride` bytes at the bitmap's depth.
struct BitmapObject final : GdiObject {
    BitmapObject() : GdiObject(Kind::Bitmap) {}
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerPixel = 0;               // 1, 4, 8, 24 or 32
    std::vector<RGBQUAD> palette;       // 1, 4, 8 bits
    std::vector<std::uint8_t> bits;
    std::size_t stride = 0;
    bool dibSection = false;
    bool stock = false;                 // the 1 x 1 bitmap a new memory context holds
    HDC selectedInto = nullptr;

    const std::uint8_t* RowFromTop(std::int32_t y) const {
        return bits.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    }
};

// What a context reports through GetDeviceCaps.
struct DeviceGeometry {
    bool printer = false;
    int horizontalResolution = 0;   // printable pixels
    int verticalResolution = 0;
    int dpiX = 0;
    int dpiY = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    int bitsPerPixel = 0;
};

struct DcObject final : GdiObject {
    explicit DcObject(Kind k);
    ~DcObject() override;
    DeviceGeometry geometry;
    int mapMode = MM_TEXT;
    int stretchMode = BLACKONWHITE;
    HGDIOBJ selectedBitmap = nullptr;       // memory contexts
    std::unique_ptr<XpsDocumentWriter> job; // printer contexts with a started document
    bool pageOpen = false;
};

// Held by every GDI call for its whole duration.
std::unique_lock<std::mutex> LockGdi();

// Registers an object; throws std::bad_alloc (releasing it) when memory runs out.
HGDIOBJ AddGdiObject(std::shared_ptr<GdiObject> object);
// Bitmaps and device contexts alive now, stock objects aside.
DWORD LiveGdiObjectCount();
std::shared_ptr<GdiObject> FindGdiObject(const void* handle);
std::shared_ptr<GdiObject> RemoveGdiObject(const void* handle);

// Typed lookups; null (last error ERROR_INVALID_HANDLE) for anything else.
std::shared_ptr<BitmapObject> FindBitmap(const void* handle);
std::shared_ptr<DcObject> FindDc(HDC handle);

// The stock bitmap a new memory context holds (never deleted).
HGDIOBJ StockBitmap();

// The geometry of the XPS printer, and of a screen-like memory context.
DeviceGeometry PrinterGeometry();
DeviceGeometry DisplayGeometry();

// A bitmap from a parsed DIB and its pixels; null with the last error set on failure, and
// std::bad_alloc thrown when memory runs out (exports turn it into their failure).
// With `monochrome` the pixels become 1 bit, white where the luminance is at least half;
// 32-bit pixels, whose alpha always holds (255 opaque), are first laid over white.
std::shared_ptr<BitmapObject> MakeBitmap(const zqdib::DibDescription& desc,
                                         const std::uint8_t* pixels, std::size_t pixelBytes,
                                         bool monochrome, bool dibSection);

}  // namespace winapi
