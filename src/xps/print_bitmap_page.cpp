// One bitmap printed as one page, scaled to the printable area.
#include "xps/gdi_owners.h"
#include "xps/xps_print.h"

namespace zq {

// Scales a bitmap to the printable area and prints it as one page from the top-left corner. The
// height for the full page width is tried first: 1240 x 1755 on 4960 x 7016 gives 7020, too tall,
// so the height is filled and the width becomes 7016 * 1240 / 1755 = 4957. The divisions need
// positive bitmap sizes, which PrintBitmapPage checks before it asks for the fit.
PageDestination FitToPrintableArea(std::int64_t bitmapWidth, std::int64_t bitmapHeight,
                                   std::int64_t printableWidth, std::int64_t printableHeight) {
    const std::int64_t h = printableWidth * bitmapHeight / bitmapWidth;
    if (h < printableHeight) return {printableWidth, h};
    return {printableHeight * bitmapWidth / bitmapHeight, printableHeight};
}

FcnvResult PrintBitmapPage(HDC printer, HBITMAP bitmap) {
    BITMAP description{};
    if (GetObjectW(bitmap, sizeof description, &description) == 0) return FCNV_E_BAD_DIB;
    const std::int64_t width = description.bmWidth;
    const std::int64_t height = description.bmHeight;
    const int printableWidth = GetDeviceCaps(printer, HORZRES);
    const int printableHeight = GetDeviceCaps(printer, VERTRES);
    if (printer == nullptr || width <= 0 || height <= 0) return FCNV_E_BAD_DIB;
    const PageDestination destination =
        FitToPrintableArea(width, height, printableWidth, printableHeight);

    if (StartPage(printer) <= 0) return FCNV_E_XPS_START_PAGE;
    MemoryContext memory(printer, bitmap);
    // StretchBlt takes logical units, so both contexts must share a map mode for the two
    // rectangles to be measured alike.
    if (SetMapMode(memory.Get(), GetMapMode(printer)) == 0) return FCNV_E_XPS_MAP_MODE;
    if (SetStretchBltMode(printer, COLORONCOLOR) == 0) return FCNV_E_XPS_STRETCH_MODE;
    if (!StretchBlt(printer, 0, 0, static_cast<int>(destination.width),
                    static_cast<int>(destination.height), memory.Get(), 0, 0,
                    static_cast<int>(width), static_cast<int>(height), SRCCOPY)) {
        return FCNV_E_XPS_STRETCH;
    }
    if (EndPage(printer) <= 0) return FCNV_E_XPS_END_PAGE;
    return FCNV_OK;
}

}  // namespace zq
