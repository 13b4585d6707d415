// Base types of the platform layer: the Windows names and widths, on POSIX.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(WINAPI_BUILDING)
// Default visibility keeps these symbols exported even when the library is compiled with hidden
// visibility; extern "C" keeps their names unmangled.
#define WINAPI_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define WINAPI_EXPORT extern "C"
#endif

#define WINAPI
#define CALLBACK

typedef std::uint8_t BYTE;
typedef std::uint8_t BOOLEAN;
typedef std::uint16_t WORD;
// Fixed at 32 bits because unsigned long is 64 bits wide on 64-bit Linux; code that splits a
// 64-bit value into halves counts on a cast to DWORD dropping the upper bits.
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef char16_t WCHAR;
typedef std::size_t SIZE_T;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef BOOL* LPBOOL;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE* PHANDLE;

// Each handle kind points to its own struct, so the compiler refuses an HWND where an HINSTANCE is
// wanted; a plain HANDLE is void* and has no such check.
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HWND__;
typedef HWND__* HWND;

typedef LONG_PTR (*FARPROC)();

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

typedef union _LARGE_INTEGER {
    struct {
        // Declared low half first to line up with QuadPart on a little-endian machine: 0x140000000
        // reads back as LowPart 0x40000000 and HighPart 1.
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// Device-independent bitmap structures, laid out as in a BMP file.
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    // The 2-byte packing puts this at offset 2; natural alignment would move it to 4 and grow the
    // struct from 14 to 16 bytes.
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table of variable length: a bitmap with 256 colours needs 40 + 256 * 4 = 1064
    // bytes, while sizeof(BITMAPINFO) is 44.
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3

static_assert(sizeof(BITMAPFILEHEADER) == 14, "BMP file header is 14 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "DIB header is 40 bytes");
static_assert(sizeof(BITMAPCOREHEADER) == 12, "core header is 12 bytes");
