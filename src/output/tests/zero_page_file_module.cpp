// A stand-in for the toolkit's file module whose files all report no pages, for the split
// test of an empty input (the real toolkit describes every file it reads with one page or
// more). Loading and saving fail, so any page work would show in the result.
#include <cstdint>
#include <cstring>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

STAND_IN_EXPORT int L_GetDefaultLoadFileOption(void* options, std::uint32_t size) {
    std::memset(options, 0, size);
    std::memcpy(options, &size, sizeof size);
    return 1;
}
STAND_IN_EXPORT int L_FileInfo(const void*, void* info, std::uint32_t size, std::uint32_t, void*) {
    // The caller zeroed the record: the page count at 1104 stays 0.
    return size == 2172 && info != nullptr ? 1 : -13;
}
STAND_IN_EXPORT int L_LoadFile(const void*, void*, std::uint32_t, int, int, std::uint32_t, void*, void*,
                               void*, void*) {
    return -1;
}
STAND_IN_EXPORT int L_SaveFile(const void*, void*, int, int, int, std::uint32_t, void*, void*, void*) {
    return -1;
}
STAND_IN_EXPORT int L_GetDefaultSaveFileOption(void*, std::uint32_t) { return 1; }
STAND_IN_EXPORT int L_LoadBitmapResize() { return -1; }
STAND_IN_EXPORT int L_LoadBitmap() { return -1; }
STAND_IN_EXPORT int L_SaveBitmap() { return -1; }
