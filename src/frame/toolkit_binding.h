// Run-time binding of the imaging toolkit's two modules. The references are process-wide;
// every call goes through a wrapper that treats an unbound function as one returning 0.
#pragma once

#include <cstdint>

#include "frame/toolkit_records.h"
#include "winapi.h"

namespace zq {

// Signatures of the toolkit functions, as called.
using PFN_L_FileInfo = int (*)(const WCHAR* path, FileInfoRecord* info, std::uint32_t infoSize,
                               std::uint32_t flags, LoadOptionRecord* options);
using PFN_L_LoadFile = int (*)(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t bitmapSize,
                               int bitsPerPixel, int colorOrder, std::uint32_t flags,
                               void* callback, void* userData, LoadOptionRecord* options,
                               FileInfoRecord* info);
using PFN_L_GetDefaultLoadFileOption = int (*)(LoadOptionRecord* options, std::uint32_t size);
using PFN_L_SaveFile = int (*)(const WCHAR* path, BitmapRecord* bitmap, int format,
                               int bitsPerPixel, int qualityFactor, std::uint32_t flags,
                               void* callback, void* userData, SaveOptionRecord* options);
using PFN_L_GetDefaultSaveFileOption = int (*)(SaveOptionRecord* options, std::uint32_t size);
using PFN_L_ConvertFromDIB = int (*)(BitmapRecord* bitmap, std::uint32_t bitmapSize,
                                     const BITMAPINFO* header, const std::uint8_t* bits);
using PFN_L_ChangeToDIB = HGLOBAL (*)(BitmapRecord* bitmap, int type);
using PFN_L_FreeBitmap = void (*)(BitmapRecord* bitmap);
using PFN_L_ColorResBitmap = int (*)(BitmapRecord* source, BitmapRecord* destination,
                                     std::uint32_t bitmapSize, int bitsPerPixel,
                                     std::uint32_t flags, RGBQUAD* palette, HANDLE userPalette,
                                     std::uint32_t colors, void* callback, void* userData);

struct ToolkitFileFunctions {
    PFN_L_FileInfo fileInfo = nullptr;
    PFN_L_LoadFile loadFile = nullptr;
    PFN_L_GetDefaultLoadFileOption getDefaultLoadFileOption = nullptr;
    PFN_L_SaveFile saveFile = nullptr;
    PFN_L_GetDefaultSaveFileOption getDefaultSaveFileOption = nullptr;
    FARPROC loadBitmapResize = nullptr;
    FARPROC loadBitmap = nullptr;
    FARPROC saveBitmap = nullptr;
};

struct ToolkitKernelFunctions {
    PFN_L_ConvertFromDIB convertFromDib = nullptr;
    PFN_L_ChangeToDIB changeToDib = nullptr;
    PFN_L_FreeBitmap freeBitmap = nullptr;
    FARPROC accessBitmap = nullptr;
    FARPROC releaseBitmap = nullptr;
    FARPROC getBitmapRow = nullptr;
    PFN_L_ColorResBitmap colorResBitmap = nullptr;
};

// Binds the imaging toolkit, file module first, then kernel module: loads each module unless
// it is loaded and resolves its functions; false when a module is missing or any function
// is. A module missing a function stays loaded with what did resolve.
bool BindImagingToolkit();
// Library unload: clears the references and unloads both modules.
void UnbindImagingToolkit();

// The wrappers the operations call. Unbound functions count as status 0 (null block).
namespace toolkit {
int FileInfo(const WCHAR* path, FileInfoRecord* info, std::uint32_t flags, LoadOptionRecord* options);
// Loads in the library's colour order and load flags (kLoadColorOrder, kLoadFlags).
int LoadFile(const WCHAR* path, BitmapRecord* bitmap, int bitsPerPixel, LoadOptionRecord* options,
             FileInfoRecord* info);
int GetDefaultLoadFileOption(LoadOptionRecord* options);
// A zeroed record filled with the toolkit's defaults, plus the flag every load adds; the
// status of L_GetDefaultLoadFileOption.
int DefaultLoadOptions(LoadOptionRecord* options);
// A zeroed record filled with the toolkit's defaults; the status of
// L_GetDefaultSaveFileOption.
int DefaultSaveOptions(SaveOptionRecord* options);
int SaveFile(const WCHAR* path, BitmapRecord* bitmap, int format, int bitsPerPixel,
             int qualityFactor, std::uint32_t flags, SaveOptionRecord* options);
int GetDefaultSaveFileOption(SaveOptionRecord* options);
int ConvertFromDib(BitmapRecord* bitmap, const BITMAPINFO* header, const std::uint8_t* bits);
HGLOBAL ChangeToDib(BitmapRecord* bitmap);
// Skipped when unbound.
void FreeBitmap(BitmapRecord* bitmap);
int ColorResBitmap(BitmapRecord* source, BitmapRecord* destination, int bitsPerPixel,
                   std::uint32_t flags);
}  // namespace toolkit

}  // namespace zq
