// XPS output through printing: each bitmap is printed as one page, scaled to the printable
// area, to the printer "Microsoft XPS Document Writer", which writes the file named in the
// print job. The save operations hand their XPS type to PrintDibToXps (one DIB from the
// host's memory) and PrintFilesToXps (a list of BMP files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

class CImgFcnv;

// The printer's device and driver name.
extern const WCHAR kXpsPrinterName[];

// Opens the printer and starts a job whose title and output file are `outputName`. 0 with
// the context in *printer; -41 (no such printer) or -42 (the job did not start) with no
// context left open.
FcnvResult StartXpsDocument(const WCHAR* outputName, HDC* printer);

// Whether the printer's file is complete when EndDoc returns, so that it can be written
// under another name and moved: the platform layer's printer finishes it there, the
// Windows spooler writes it after the job.
bool PrinterFinishesFileAtEndDoc();

// The destination of a W x H bitmap on a PW x PH printable area, aspect ratio kept, in the
// top-left corner: the page width filled when the height then fits (h = PW * H / W < PH),
// else the page height. Integer division truncates; products do not overflow.
struct PageDestination {
    std::int64_t width;
    std::int64_t height;
};
PageDestination FitToPrintableArea(std::int64_t bitmapWidth, std::int64_t bitmapHeight,
                                   std::int64_t printableWidth, std::int64_t printableHeight);

// Prints the bitmap as one page of the started job. -5: size unreadable or zero (or no
// context); -43 StartPage, -46 SetMapMode, -47 SetStretchBltMode, -45 StretchBlt, -44
// EndPage failed. The caller keeps and deletes the bitmap; after a failure from -43 on the
// page stays unended and the caller ends the document.
FcnvResult PrintBitmapPage(HDC printer, HBITMAP bitmap);

// A page the toolkit converts first: the DIB's header and bits go into the toolkit, are
// converted to `bitsPerPixel` (1: the reduction by Otsu's threshold; 24: laid over white)
// and come back as a DIB in a global memory block, which becomes the printed bitmap. The
// toolkit statuses are kept in the object. -24/-25 conversion steps, -5 a converted DIB
// that cannot be printed, then the codes of PrintBitmapPage.
FcnvResult PrintConvertedBits(CImgFcnv& object, HDC printer, const BITMAPINFO* header,
                              const std::uint8_t* bits, int bitsPerPixel);

// The XPS path of SaveImageFile: one packed DIB as a one-page document. With `bilevel` the
// page is the toolkit's 1-bit reduction of the DIB, and a 16- or 32-bit DIB, whose alpha
// printing would ignore, is printed as the toolkit lays it over white (statuses kept in
// the object's last toolkit result). -2 null DIB, -5 DIB too small for its header and colour table or not
// convertible, -24/-25/-4 toolkit conversion steps, -41..-47 printing steps. A started
// document is always ended; nothing is deleted here.
FcnvResult PrintDibToXps(CImgFcnv& object, const std::uint8_t* dib, std::uint32_t dibSize,
                         bool bilevel, const WCHAR* outputName);

// The XPS path of SaveMultiImageFile: the files at `inputs` (each the list's trimmed folder
// and a name; BMP files, loaded as monochrome bitmaps with `bilevel`), one page each, with
// progress posted to the window before each file and 100 after success. A 32-bit bitmap is
// printed as the toolkit lays it over white (-24/-25 when that fails). -22 for a file that
// does not load as a bitmap, otherwise the codes of StartXpsDocument and PrintBitmapPage.
// The caller has checked the list and decides what becomes of the file after a failure.
FcnvResult PrintFilesToXps(CImgFcnv& object, const WCHAR* outputName, const std::vector<WideString>& inputs,
                           bool bilevel, HWND progressWindow, std::uint32_t progressMessage);

}  // namespace zq
