// The XPS path of SaveImageFile: one packed DIB from the host's memory as one page.
#include <algorithm>
#include <limits>

#include "common/dib_bits.h"
#include "frame/global_block.h"
#include "frame/img_fcnv.h"
#include "frame/lead_bitmap.h"
#include "frame/toolkit_binding.h"
#include "xps/gdi_owners.h"
#include "xps/xps_print.h"

namespace zq {
namespace {

// Bit fields with an alpha mask (BI_ALPHABITFIELDS).
constexpr DWORD kBiAlphaBitfields = 6;

// A device-dependent bitmap for the printer from a packed DIB and its bits.
HBITMAP BitmapFromDib(HDC printer, const std::uint8_t* dib, const std::uint8_t* bits) {
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib);
    return CreateDIBitmap(printer, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
}

FcnvResult PrintColourDib(HDC printer, const std::uint8_t* dib, std::uint32_t dibSize) {
    const std::uint8_t* bits = LocateDibBits(dib, dibSize);
    if (bits == nullptr) return FCNV_E_BAD_DIB;
    GdiBitmap bitmap(BitmapFromDib(printer, dib, bits));
    if (bitmap.Get() == nullptr) return FCNV_E_BAD_DIB;
    return PrintBitmapPage(printer, bitmap.Get());
}

// 16- and 32-bit pixels may carry alpha, which printing ignores: the colour under a
// transparent pixel would show. Such a DIB is printed as the toolkit lays it over white.
// Only uncompressed and bit-field pixels go that way: any other coding (JPEG, PNG) is one
// the printer's bitmap cannot be made from either, and fails as every colour DIB does.
bool MayCarryAlpha(const std::uint8_t* dib, std::uint32_t dibSize) {
    if (dibSize < sizeof(BITMAPINFOHEADER)) return false;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    const bool plain = header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS ||
                       header->biCompression == kBiAlphaBitfields;
    return header->biSize >= sizeof(BITMAPINFOHEADER) && plain &&
           (header->biBitCount == 32 || header->biBitCount == 16);
}

FcnvResult PrintConvertedDib(CImgFcnv& object, HDC printer, const std::uint8_t* dib, std::uint32_t dibSize,
                             int bitsPerPixel) {
    const std::uint8_t* bits = LocateDibBits(dib, dibSize);
    if (bits == nullptr) return FCNV_E_BAD_DIB;
    return PrintConvertedBits(object, printer, reinterpret_cast<const BITMAPINFO*>(dib), bits, bitsPerPixel);
}

}  // namespace

FcnvResult PrintConvertedBits(CImgFcnv& object, HDC printer, const BITMAPINFO* header,
                              const std::uint8_t* bits, int bitsPerPixel) {
    CLeadBitmap lead;
    if (object.Track(toolkit::ConvertFromDib(lead.Get(), header, bits)) < 1) {
        return FCNV_E_DIB_CONVERSION;
    }
    const std::uint32_t flags = bitsPerPixel == 1 ? 1 : 0;
    if (object.Track(toolkit::ColorResBitmap(lead.Get(), lead.Get(), bitsPerPixel, flags)) < 1) {
        return FCNV_E_COLOR_RESOLUTION;
    }
    HBITMAP converted = nullptr;
    {
        GlobalBlock block(toolkit::ChangeToDib(lead.Get()));
        if (!block) return FCNV_E_DIB_CONVERSION;
        GlobalLockGuard lock(block.Get());
        const auto* reduced = static_cast<const std::uint8_t*>(lock.Data());
        if (reduced == nullptr) return FCNV_E_BUFFER;
        const SIZE_T size = std::min<SIZE_T>(GlobalSize(block.Get()),
                                             std::numeric_limits<std::uint32_t>::max());
        const std::uint8_t* reducedBits = LocateDibBits(reduced, static_cast<std::uint32_t>(size));
        if (reducedBits == nullptr) return FCNV_E_BAD_DIB;
        converted = BitmapFromDib(printer, reduced, reducedBits);
        // The block is unlocked and freed here, before the page is printed.
    }
    GdiBitmap bitmap(converted);
    if (bitmap.Get() == nullptr) return FCNV_E_BAD_DIB;
    return PrintBitmapPage(printer, bitmap.Get());
}

FcnvResult PrintDibToXps(CImgFcnv& object, const std::uint8_t* dib, std::uint32_t dibSize,
                         bool bilevel, const WCHAR* outputName) {
    if (dib == nullptr) return FCNV_E_BAD_ARGUMENT;
    HDC printer = nullptr;
    const FcnvResult started = StartXpsDocument(outputName, &printer);
    if (started != FCNV_OK) return started;
    StartedDocument document(printer);
    FcnvResult result = bilevel                       ? PrintConvertedDib(object, printer, dib, dibSize, 1)
                        : MayCarryAlpha(dib, dibSize) ? PrintConvertedDib(object, printer, dib, dibSize, 24)
                                                      : PrintColourDib(printer, dib, dibSize);
    // A failure ends the job normally; it is not aborted. A job that printed but whose file
    // the printer could not complete is no success.
    if (!document.Completed() && result == FCNV_OK) result = FCNV_E_XPS_DOCUMENT;
    return result;
}

}  // namespace zq
