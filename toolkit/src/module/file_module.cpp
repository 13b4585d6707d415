// Exported functions of the file module Ltfil15u, each behind the toolkit's status guard.
#include "file/file_api.h"
#include "kernel/status_guard.h"
#include "ltkit.h"

// Turns the flat exported calls into calls of the ltkit functions with the same arguments. Those
// that load, save or query a file run inside GuardStatus, so that an exception ends as a status at
// the module boundary instead of reaching the caller; the two that fill default options are called
// directly. The bitmap forms of load and save share LoadFile and SaveFile with the file forms and
// differ just in the arguments they fix.
LTKIT_EXPORT int L_GetDefaultLoadFileOption(LoadOptionRecord* options, std::uint32_t structSize) {
    return ltkit::GetDefaultLoadOptions(options, structSize);
}

LTKIT_EXPORT int L_GetDefaultSaveFileOption(SaveOptionRecord* options, std::uint32_t structSize) {
    return ltkit::GetDefaultSaveOptions(options, structSize);
}

LTKIT_EXPORT int L_FileInfo(const WCHAR* path, FileInfoRecord* info, std::uint32_t structSize, std::uint32_t flags,
                            LoadOptionRecord* options) {
    return ltkit::GuardStatus([&] { return ltkit::FileInfo(path, info, structSize, flags, options); });
}

LTKIT_EXPORT int L_LoadFile(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize, int bitsPerPixel,
                            int order, std::uint32_t flags, LTKIT_CALLBACK callback, void* userData,
                            LoadOptionRecord* options, FileInfoRecord* info) {
    // Capturing by reference is sound because GuardStatus runs the lambda before it returns, while
    // the parameters still exist.
    return ltkit::GuardStatus([&] {
        return ltkit::LoadFile(path, bitmap, structSize, bitsPerPixel, order, flags, callback, userData, options, info);
    });
}

LTKIT_EXPORT int L_LoadBitmap(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize, int bitsPerPixel,
                              int order, LoadOptionRecord* options, FileInfoRecord* info) {
    return ltkit::GuardStatus([&] {
        // The flags are fixed to allocate and store, and there is no callback, so the image ends
        // up in the caller's record.
        return ltkit::LoadFile(path, bitmap, structSize, bitsPerPixel, order, LOADFILE_ALLOCATE | LOADFILE_STORE,
                               nullptr, nullptr, options, info);
    });
}

LTKIT_EXPORT int L_LoadBitmapResize(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize,
                                    std::int32_t width, std::int32_t height, int bitsPerPixel,
                                    std::uint32_t sizeFlags, int order, LoadOptionRecord* options,
                                    FileInfoRecord* info) {
    // Width, height and sizeFlags go on unchecked; LoadBitmapResize has to judge them.
    return ltkit::GuardStatus([&] {
        return ltkit::LoadBitmapResize(path, bitmap, structSize, width, height, bitsPerPixel, sizeFlags, order,
                                       options, info);
    });
}

LTKIT_EXPORT int L_SaveFile(const WCHAR* path, BitmapRecord* bitmap, int format, int bitsPerPixel,
                            int qualityFactor, std::uint32_t flags, LTKIT_CALLBACK callback, void* userData,
                            SaveOptionRecord* options) {
    return ltkit::GuardStatus([&] {
        return ltkit::SaveFile(path, bitmap, format, bitsPerPixel, qualityFactor, flags, callback, userData, options);
    });
}

LTKIT_EXPORT int L_SaveBitmap(const WCHAR* path, BitmapRecord* bitmap, int format, int bitsPerPixel,
                              int qualityFactor, SaveOptionRecord* options) {
    return ltkit::GuardStatus([&] {
        // Flags are 0 and callback and user data are null; otherwise this is the same save as
        // L_SaveFile.
        return ltkit::SaveFile(path, bitmap, format, bitsPerPixel, qualityFactor, 0, nullptr, nullptr, options);
    });
}

LTKIT_EXPORT int L_SavePdfPageImage(const WCHAR* path, int page, const WCHAR* output, int* format) {
    return ltkit::GuardStatus([&] { return ltkit::SavePdfPageImage(path, page, output, format); });
}
