// The XPS path of SaveMultiImageFile: a list of BMP files, one page each.
#include <string>
#include <vector>

#include "common/post_progress.h"
#include "frame/img_fcnv.h"
#include "xps/gdi_owners.h"
#include "xps/xps_print.h"

namespace zq {
namespace {

// The pixels of a loaded 32-bit bitmap, which may carry alpha that printing would ignore;
// false for any other bitmap.
bool ThirtyTwoBitPixels(HBITMAP bitmap, BITMAPINFO* header, const std::uint8_t** bits) {
    BITMAP described{};
    if (GetObjectW(bitmap, sizeof described, &described) != sizeof described) return false;
    if (described.bmBitsPixel != 32 || described.bmBits == nullptr || described.bmHeight <= 0) return false;
    *header = BITMAPINFO{};
    header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header->bmiHeader.biWidth = described.bmWidth;
    header->bmiHeader.biHeight = described.bmHeight;  // a DIB section's rows are bottom-up
    header->bmiHeader.biPlanes = 1;
    header->bmiHeader.biBitCount = 32;
    header->bmiHeader.biCompression = BI_RGB;
    *bits = static_cast<const std::uint8_t*>(described.bmBits);
    return true;
}

}  // namespace

FcnvResult PrintFilesToXps(CImgFcnv& object, const WCHAR* outputName, const std::vector<WideString>& inputs,
                           bool bilevel, HWND progressWindow, std::uint32_t progressMessage) {
    HDC printer = nullptr;
    const FcnvResult started = StartXpsDocument(outputName, &printer);
    if (started != FCNV_OK) return started;
    StartedDocument document(printer);
    const UINT loadFlags = bilevel ? (LR_LOADFROMFILE | LR_MONOCHROME)         // 0x11
                                   : (LR_LOADFROMFILE | LR_CREATEDIBSECTION);  // 0x2010
    const auto count = static_cast<std::int64_t>(inputs.size());
    FcnvResult result = FCNV_OK;
    for (std::int64_t i = 0; i < count; ++i) {
        PostProgress(progressWindow, progressMessage, ProgressBefore(i, count));
        const WideString& path = inputs[static_cast<std::size_t>(i)];
        GdiBitmap bitmap(static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), path.c_str(),
                                                         IMAGE_BITMAP, 0, 0, loadFlags)));
        if (bitmap.Get() == nullptr) {
            result = FCNV_E_LOAD;
            break;
        }
        BITMAPINFO header;
        const std::uint8_t* bits = nullptr;
        result = ThirtyTwoBitPixels(bitmap.Get(), &header, &bits)
                     ? PrintConvertedBits(object, printer, &header, bits, 24)
                     : PrintBitmapPage(printer, bitmap.Get());
        if (result != FCNV_OK) break;
    }
    // A job that printed but whose file the printer could not complete is no success.
    if (!document.Completed() && result == FCNV_OK) result = FCNV_E_XPS_DOCUMENT;
    if (result == FCNV_OK) PostProgress(progressWindow, progressMessage, 100);
    return result;
}

}  // namespace zq
