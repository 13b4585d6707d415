// The file module's operations behind its exported functions (see ltkit.h for each).
#pragma once

#include <cstdint>

#include "ltkit.h"

namespace ltkit {

int GetDefaultLoadOptions(LoadOptionRecord* options, std::uint32_t structSize);
int GetDefaultSaveOptions(SaveOptionRecord* options, std::uint32_t structSize);
int FileInfo(const WCHAR* path, FileInfoRecord* info, std::uint32_t structSize, std::uint32_t flags,
             const LoadOptionRecord* options);
int LoadFile(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize, int bitsPerPixel, int order,
             std::uint32_t flags, LTKIT_CALLBACK callback, void* userData, const LoadOptionRecord* options,
             FileInfoRecord* info);
int LoadBitmapResize(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize, std::int32_t width,
                     std::int32_t height, int bitsPerPixel, std::uint32_t sizeFlags, int order,
                     const LoadOptionRecord* options, FileInfoRecord* info);
int SaveFile(const WCHAR* path, BitmapRecord* bitmap, int format, int bitsPerPixel, int qualityFactor,
             std::uint32_t flags, LTKIT_CALLBACK callback, void* userData, const SaveOptionRecord* options);
int SavePdfPageImage(const WCHAR* path, int page, const WCHAR* output, int* format);

}  // namespace ltkit
