// Graphics and print-spooler services of the platform layer: memory and printer device
// contexts, bitmaps, stretching bitmaps onto printed pages, print jobs and the list of
// installed printers. The one printer driver is the XPS document writer, which turns each
// printed page into a FixedPage of an XPS file named in the job.
#pragma once

#include "winapi/types.h"

#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif

struct HDC__;
typedef HDC__* HDC;
// Any GDI object, as on Windows an untyped pointer that every typed handle converts to.
typedef void* HGDIOBJ;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

// The device mode is only passed through (always null here).
typedef struct _devicemodeW DEVMODEW, *LPDEVMODEW;
typedef void* PSECURITY_DESCRIPTOR;

// Bitmap description as GetObjectW reports it, in the Windows field layout. Its size is
// sizeof(BITMAP): 24 bytes on a 32-bit build, 32 on a 64-bit one (the pointer and its
// alignment); GetObjectW wants at least that many bytes.
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *LPBITMAP;

// Print-job description of StartDocW: 20 bytes on a 32-bit build, 40 on a 64-bit one.
typedef struct _DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW, *LPDOCINFOW;

typedef struct _PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

// GetDeviceCaps indexes.
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

// Mapping modes.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Stretching modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

#define SRCCOPY 0x00CC0020UL

#define CBM_INIT 0x04L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#define OBJ_BITMAP 7

#define SP_ERROR (-1)

#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008

#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040

// Device contexts. CreateDCW opens the installed printer named by the device (the driver
// and port names are not needed; the device mode must be null: default paper, A4 portrait).
// CreateCompatibleDC gives a memory context; one made from a printer context reports the
// printer's capabilities. Deleting a printer context whose job is still open abandons the
// job and its file.
WINAPI_EXPORT HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort,
                                   const DEVMODEW* pdm);
WINAPI_EXPORT HDC WINAPI CreateCompatibleDC(HDC hdc);
WINAPI_EXPORT BOOL WINAPI DeleteDC(HDC hdc);
WINAPI_EXPORT int WINAPI GetDeviceCaps(HDC hdc, int index);

// Bitmaps keep the depth of the DIB they are made from (1, 4, 8, 24 or 32 bits per pixel).
WINAPI_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                            const void* pjBits, const BITMAPINFO* pbmi,
                                            UINT iUsage);
// With a null buffer, the size the object's description needs.
WINAPI_EXPORT int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
// Only bitmaps are selected, into memory contexts, one context at a time.
WINAPI_EXPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
// Fails for a bitmap that is selected into a context.
WINAPI_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ ho);

WINAPI_EXPORT int WINAPI SetMapMode(HDC hdc, int iMode);
WINAPI_EXPORT int WINAPI GetMapMode(HDC hdc);
WINAPI_EXPORT int WINAPI SetStretchBltMode(HDC hdc, int mode);
WINAPI_EXPORT int WINAPI GetStretchBltMode(HDC hdc);
// Draws the source rectangle of the bitmap selected into a memory context onto a page of a
// printer context (between StartPage and EndPage), scaled to the destination rectangle.
// Only SRCCOPY, positive sizes and a source rectangle inside the bitmap are supported.
WINAPI_EXPORT BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest,
                                     HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc,
                                     DWORD rop);

// Print jobs. StartDocW needs lpszOutput (the file the printer writes) and returns the job
// number; the file appears under that name only when EndDoc completes it.
WINAPI_EXPORT int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
WINAPI_EXPORT int WINAPI StartPage(HDC hdc);
WINAPI_EXPORT int WINAPI EndPage(HDC hdc);
WINAPI_EXPORT int WINAPI EndDoc(HDC hdc);
WINAPI_EXPORT int WINAPI AbortDoc(HDC hdc);

// The installed printers, levels 2 (PRINTER_INFO_2W) only. Without a buffer large enough,
// FALSE with ERROR_INSUFFICIENT_BUFFER and the size needed in *pcbNeeded.
WINAPI_EXPORT BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level,
                                        LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                                        LPDWORD pcReturned);
