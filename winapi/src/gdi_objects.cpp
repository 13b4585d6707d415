/*
 * Keeps bitmaps and device contexts in one handle table, and builds bitmaps from DIB data. A GDI
 * call takes the lock first, then turns its handle into an object through a typed lookup that
 * checks the kind before casting. Lookups hand out shared pointers, so an object removed from the
 * table lives on until its last user lets go. New bitmaps are size-checked, decoded into bottom-up
 * rows and, on request, reduced to one bit before they are registered. A separate counter follows
 * additions and removals.
 */
#include "gdi_objects.h"

#include <atomic>

#include "handle_table.h"
#include "never_destroyed.h"
#include "winapi/kernel.h"
#include "xps_document_writer.h"
#include "zqdib/dib.h"

namespace winapi {
namespace {

// Never destroyed: handles may be released by other modules' static destructors.
HandleTable<GdiObject>& Objects() {
    static NeverDestroyed<HandleTable<GdiObject>> table(kGdiTag);
    return table.Get();
}

// Objects made and not yet deleted, the stock bitmap aside.
std::atomic<DWORD> g_liveObjects{0};

// The weights add up to 1000, so white gives exactly 255; pure green gives 149 and pure red 76.
int Luminance(const RGBQUAD& c) {
    return (299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue) / 1000;
}

RGBQUAD Colour(BYTE r, BYTE g, BYTE b) {
    RGBQUAD c{};
    c.rgbRed = r;
    c.rgbGreen = g;
    c.rgbBlue = b;
    return c;
}

// A 32-bit pixel's colour laid over white by its alpha (straight, 255 opaque).
BYTE OverWhite(BYTE sample, BYTE alpha) {
    // Adding 127 rounds the division to the nearest value. Alpha 0 gives 255 whatever the sample,
    // alpha 255 gives the sample itself, and black at alpha 128 gives 127.
    return static_cast<BYTE>((sample * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The colour of pixel x of a row at the bitmap's depth; 32-bit pixels as shown on white.
RGBQUAD PixelColour(const BitmapObject& bitmap, const std::uint8_t* row, std::int32_t x) {
    const std::size_t i = static_cast<std::size_t>(x);
    std::size_t index = 0;
    switch (bitmap.bitsPerPixel) {
    // The leftmost pixel sits in the highest bit: pixel 10 is bit 5 of byte 1. At 4 bits the even
    // pixel is the high half of the byte.
    case 1: index = (row[i / 8] >> (7 - i % 8)) & 1u; break;
    case 4: index = (row[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0xFu; break;
    case 8: index = row[i]; break;
    // Pixels are stored blue first, then green and red.
    case 24: return Colour(row[3 * i + 2], row[3 * i + 1], row[3 * i]);
    default: {
        const std::uint8_t* p = row + 4 * i;
        return Colour(OverWhite(p[2], p[3]), OverWhite(p[1], p[3]), OverWhite(p[0], p[3]));
    }
    }
    // A palette may be shorter than the depth allows, so an index past its end reads as black.
    return index < bitmap.palette.size() ? bitmap.palette[index] : Colour(0, 0, 0);
}

// 1 bit per pixel, palette black and white, white where the luminance is at least half
// (of a 32-bit image laid over white: its transparent parts turn white).
void ReduceToMonochrome(BitmapObject& bitmap) {
    const std::size_t stride = zqdib::RowStride(bitmap.width, 1);
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(bitmap.height), 0);
    for (std::int32_t y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* source = bitmap.bits.data() + static_cast<std::size_t>(y) * bitmap.stride;
        std::uint8_t* target = bits.data() + static_cast<std::size_t>(y) * stride;
        for (std::int32_t x = 0; x < bitmap.width; ++x) {
            if (Luminance(PixelColour(bitmap, source, x)) >= 128) {
                // A set bit selects palette entry 1, white. Pixel 10 sets 0x20 in byte 1.
                target[x / 8] = static_cast<std::uint8_t>(target[x / 8] | (0x80u >> (x % 8)));
            }
        }
    }
    // The fields change together and only after the loop, because PixelColour reads the old depth,
    // palette and rows until then.
    bitmap.bits.swap(bits);
    bitmap.stride = stride;
    bitmap.bitsPerPixel = 1;
    bitmap.palette = {Colour(0, 0, 0), Colour(255, 255, 255)};
}

}  // namespace

DcObject::DcObject(Kind k) : GdiObject(k) {}
// Defined here, where XpsDocumentWriter is a complete type, as the unique_ptr to it needs when it
// destroys the job.
DcObject::~DcObject() = default;

// The mutex is not recursive: code holding this lock must not call an export that takes it, or it
// deadlocks. The lookups and the table functions below do not take it themselves.
std::unique_lock<std::mutex> LockGdi() {
    static NeverDestroyed<std::mutex> mutex;
    return std::unique_lock<std::mutex>(mutex.Get());
}

HGDIOBJ AddGdiObject(std::shared_ptr<GdiObject> object) {
    HGDIOBJ handle = static_cast<HGDIOBJ>(Objects().Add(std::move(object)));
    // Counted after the insertion, so an Add that throws leaves the count right.
    g_liveObjects.fetch_add(1);
    return handle;
}

std::shared_ptr<GdiObject> FindGdiObject(const void* handle) {
    if (handle == nullptr) return nullptr;
    return Objects().Find(const_cast<void*>(handle));
}

// The caller receives the last table reference and decides when the object dies. An unknown handle
// gives null and is not counted.
std::shared_ptr<GdiObject> RemoveGdiObject(const void* handle) {
    if (handle == nullptr) return nullptr;
    std::shared_ptr<GdiObject> object = Objects().Remove(const_cast<void*>(handle));
    if (object) g_liveObjects.fetch_sub(1);
    return object;
}

std::shared_ptr<BitmapObject> FindBitmap(const void* handle) {
    std::shared_ptr<GdiObject> object = FindGdiObject(handle);
    if (!object || object->kind != GdiObject::Kind::Bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<BitmapObject>(object);
}

std::shared_ptr<DcObject> FindDc(HDC handle) {
    std::shared_ptr<GdiObject> object = FindGdiObject(handle);
    // Anything that is not a bitmap is taken for a device context, so a new kind of object would
    // need a check here before the cast.
    if (!object || object->kind == GdiObject::Kind::Bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<DcObject>(object);
}

// Made once, on first use, and shared by all memory contexts. Its single pixel is white, as all
// bits are set and entry 1 is white.
HGDIOBJ StockBitmap() {
    static HGDIOBJ stock = [] {
        auto bitmap = std::make_shared<BitmapObject>();
        bitmap->width = 1;
        bitmap->height = 1;
        bitmap->bitsPerPixel = 1;
        bitmap->palette = {Colour(0, 0, 0), Colour(255, 255, 255)};
        bitmap->stride = 4;
        bitmap->bits.assign(4, 0xFF);
        bitmap->stock = true;
        HGDIOBJ handle = AddGdiObject(std::move(bitmap));
        // Takes back the count AddGdiObject made, which keeps the stock bitmap out of
        // LiveGdiObjectCount.
        g_liveObjects.fetch_sub(1);
        return handle;
    }();
    return stock;
}

// The printable area equals the whole page, so the offsets keep their default of 0.
DeviceGeometry PrinterGeometry() {
    DeviceGeometry g;
    g.printer = true;
    g.horizontalResolution = XpsDocumentWriter::kPageWidth;
    g.verticalResolution = XpsDocumentWriter::kPageHeight;
    g.dpiX = g.dpiY = XpsDocumentWriter::kDotsPerInch;
    g.physicalWidth = XpsDocumentWriter::kPageWidth;
    g.physicalHeight = XpsDocumentWriter::kPageHeight;
    g.bitsPerPixel = 24;
    return g;
}

DeviceGeometry DisplayGeometry() {
    DeviceGeometry g;
    g.horizontalResolution = g.physicalWidth = 1920;
    g.verticalResolution = g.physicalHeight = 1080;
    g.dpiX = g.dpiY = 96;
    g.bitsPerPixel = 32;
    return g;
}

std::shared_ptr<BitmapObject> MakeBitmap(const zqdib::DibDescription& desc,
                                         const std::uint8_t* pixels, std::size_t pixelBytes,
                                         bool monochrome, bool dibSection) {
    // Checked before anything is allocated, so that a header with excessive dimensions is refused
    // first.
    if (zqdib::CheckImageSize(desc.width, desc.height, desc.bitsPerPixel, desc.paletteSize) !=
        zqdib::Status::Ok) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->width = desc.width;
    bitmap->height = desc.height;
    bitmap->bitsPerPixel = desc.bitsPerPixel;
    bitmap->palette.assign(desc.palette, desc.palette + desc.paletteSize);
    bitmap->stride = zqdib::RowStride(desc.width, desc.bitsPerPixel);
    bitmap->bits.assign(bitmap->stride * static_cast<std::size_t>(desc.height), 0);
    bitmap->dibSection = dibSection;
    // Row 0 goes to the end of the buffer and the negative stride walks back: with 3 rows of 8
    // bytes they start at 16, 8 and 0. RowFromTop uses the same layout.
    std::uint8_t* bottomRow = bitmap->bits.data() + static_cast<std::size_t>(desc.height - 1) * bitmap->stride;
    zqdib::StridedRows rows(bottomRow, -static_cast<std::ptrdiff_t>(bitmap->stride));
    if (zqdib::DecodePixels(desc, pixels, pixelBytes, rows) != zqdib::Status::Ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (monochrome) ReduceToMonochrome(*bitmap);
    return bitmap;
}

DWORD LiveGdiObjectCount() { return g_liveObjects.load(); }

}  // namespace winapi
