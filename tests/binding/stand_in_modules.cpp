// Stand-ins for the toolkit's two modules and the PDF writer, for the binding tests only:
// the same export names, trivial bodies. A build option leaves one export out. Each load
// appends the module's name to the file named by ZQ_STAND_IN_LOG (from a constructor, which
// runs at every load of an ELF module or a DLL), so tests count loads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>

#if defined(_WIN32)
#define STAND_IN_EXPORT extern "C" __declspec(dllexport)
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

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
STAND_IN_EXPORT int L_FileInfo(const void*, void*, std::uint32_t, std::uint32_t, void*) { return 1; }
#endif
#if !defined(OMIT_L_LoadFile)
STAND_IN_EXPORT int L_LoadFile(const void*, void*, std::uint32_t, int, int, std::uint32_t, void*,
                               void*, void*, void*) { return 1; }
#endif
#if !defined(OMIT_L_GetDefaultLoadFileOption)
STAND_IN_EXPORT int L_GetDefaultLoadFileOption(void*, std::uint32_t) { return 1; }
#endif
#if !defined(OMIT_L_SaveFile)
STAND_IN_EXPORT int L_SaveFile(const void*, void*, int, int, int, std::uint32_t, void*, void*, void*) { return 1; }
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
// The writer stand-in records every call in the log and fails the step that
// ZQ_STAND_IN_FAIL names: "open", "setup", "page:N" (the N-th page) or "close". It creates
// the output at open, so tests see what the job deletes.
// Plain C state only: C++ library objects would make the module impossible to unload,
// and the tests count loads.
namespace {

char g_output[4096];
int g_pages = 0;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    const char* log = std::getenv("ZQ_STAND_IN_LOG");
    if (log == nullptr) return;
    if (std::FILE* file = std::fopen(log, "a")) {
        va_list args;
        va_start(args, format);
        std::vfprintf(file, format, args);
        va_end(args);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

bool Fails(const char* step, int page = 0) {
    const char* fail = std::getenv("ZQ_STAND_IN_FAIL");
    if (fail == nullptr) return false;
    if (page == 0) return std::strcmp(fail, step) == 0;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%s:%d", step, page);
    return std::strcmp(fail, wanted) == 0;
}

}  // namespace

#if !defined(OMIT_ZqImgPdfOpen)
STAND_IN_EXPORT std::int32_t ZqImgPdfOpen(const char*) { return 1; }
#endif
STAND_IN_EXPORT std::int32_t ZqImgPdfOpenOverWrite(const char* path, std::int32_t overwrite) {
    Log("open %d", static_cast<int>(overwrite));
    if (Fails("open")) return 0;
    std::snprintf(g_output, sizeof g_output, "%s", path);
    g_pages = 0;
    if (std::FILE* file = std::fopen(path, "w")) std::fclose(file);
    return 1;
}
STAND_IN_EXPORT std::int32_t ZqImgPdfSetup(std::int32_t mode, const char* text) {
    Log("setup %d [%s]", static_cast<int>(mode), text);
    return Fails("setup") ? 0 : 1;
}
STAND_IN_EXPORT std::int32_t ZqImgPdfFileWrite(const char*, const std::int32_t* page) {
    ++g_pages;
    Log("page %d %dx%d", static_cast<int>(page[0]), static_cast<int>(page[1]), static_cast<int>(page[2]));
    return Fails("page", g_pages) ? 0 : 1;
}
#if !defined(OMIT_ZqImgPdfClose)
STAND_IN_EXPORT std::int32_t ZqImgPdfClose() {
    Log("close");
    if (std::FILE* file = std::fopen(g_output, "a")) {
        std::fprintf(file, "%d pages\n", g_pages);
        std::fclose(file);
    }
    return Fails("close") ? 0 : 1;
}
#endif
#endif
