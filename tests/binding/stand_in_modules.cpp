// Stand-ins for the toolkit's two modules and the PDF writer, for the binding tests only:
// the same export names, trivial bodies. A build option leaves one export out. Each load
// appends the module's name to the file named by ZQ_STAND_IN_LOG, so tests count loads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((constructor)) void RecordLoad() {
    const char* log = std::getenv("ZQ_STAND_IN_LOG");
    if (log == nullptr) return;
    if (std::FILE* file = std::fopen(log, "a")) {
        std::fprintf(file, "%s\n", STAND_IN_NAME);
        std::fclose(file);
    }
}

}  // namespace

#if defined(STAND_IN_FILE)
#if !defined(OMIT_L_FileInfo)
STAND_IN_EXPORT int L_FileInfo(const char16_t*, void*, std::uint32_t, std::uint32_t, void*) { return 1; }
#endif
#if !defined(OMIT_L_LoadFile)
STAND_IN_EXPORT int L_LoadFile(const char16_t*, void*, std::uint32_t, int, int, std::uint32_t, void*,
                               void*, void*, void*) { return 1; }
#endif
#if !defined(OMIT_L_GetDefaultLoadFileOption)
STAND_IN_EXPORT int L_GetDefaultLoadFileOption(void*, std::uint32_t) { return 1; }
#endif
#if !defined(OMIT_L_SaveFile)
STAND_IN_EXPORT int L_SaveFile(const char16_t*, void*, int, int, int, std::uint32_t, void*, void*, void*) { return 1; }
#endif
#if !defined(OMIT_L_GetDefaultSaveFileOption)
STAND_IN_EXPORT int L_GetDefaultSaveFileOption(void*, std::uint32_t) { return 1; }
#endif
STAND_IN_EXPORT int L_LoadBitmapResize() { return 1; }
STAND_IN_EXPORT int L_LoadBitmap() { return 1; }
STAND_IN_EXPORT int L_SaveBitmap() { return 1; }
#endif

#if defined(STAND_IN_KERNEL)
STAND_IN_EXPORT int L_ConvertFromDIB(void*, std::uint32_t, const void*, const void*) { return 1; }
STAND_IN_EXPORT void* L_ChangeToDIB(void*, int) { return nullptr; }
STAND_IN_EXPORT void L_FreeBitmap(void*) {}
STAND_IN_EXPORT int L_AccessBitmap() { return 1; }
STAND_IN_EXPORT int L_ReleaseBitmap() { return 1; }
STAND_IN_EXPORT int L_GetBitmapRow() { return 1; }
STAND_IN_EXPORT int L_ColorResBitmap() { return 1; }
#endif

#if defined(STAND_IN_WRITER)
#if !defined(OMIT_ZqImgPdfOpen)
STAND_IN_EXPORT std::int32_t ZqImgPdfOpen(const char*) { return 1; }
#endif
STAND_IN_EXPORT std::int32_t ZqImgPdfOpenOverWrite(const char*, std::int32_t) { return 1; }
STAND_IN_EXPORT std::int32_t ZqImgPdfSetup(std::int32_t, const char*) { return 1; }
STAND_IN_EXPORT std::int32_t ZqImgPdfFileWrite(const char*, const void*) { return 1; }
#if !defined(OMIT_ZqImgPdfClose)
STAND_IN_EXPORT std::int32_t ZqImgPdfClose() { return 1; }
#endif
#endif
