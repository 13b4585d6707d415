// The smallest host: loads the library by name, creates a conversion object and asks for
// the size, depth and page count of the file named on the command line.
//   example_host FILE
#include <cstdio>
#include <string>

#include "ZqPmFcnv.h"
#include "winapi.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: example_host FILE\n");
        return 2;
    }
    HMODULE library = LoadLibraryW(u"ZqPmFcnv.dll");
    if (library == nullptr) {
        std::fprintf(stderr, "ZqPmFcnv not found (error %u)\n", static_cast<unsigned>(GetLastError()));
        return 3;
    }
    auto factory = reinterpret_cast<PFN_CreateImgFcnvClass>(
        reinterpret_cast<void*>(GetProcAddress(library, "CreateImgFcnvClass")));
    IImgFcnv* object = factory != nullptr ? factory() : nullptr;
    if (object == nullptr) {
        std::fprintf(stderr, "no conversion object\n");
        return 3;
    }

    // Paths are UTF-16; the platform converts from UTF-8.
    const int length = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
    std::u16string path(length > 0 ? static_cast<std::size_t>(length) : 1, u'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path.data(), length);

    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    const FcnvResult result = object->GetImageInfo(path.c_str(), &width, &height, &bits, &pages);
    if (result == FCNV_OK)
        std::printf("%d x %d, %d bits per pixel, %d pages\n", static_cast<int>(width), static_cast<int>(height),
                    static_cast<int>(bits), static_cast<int>(pages));
    else
        std::fprintf(stderr, "GetImageInfo failed with %d\n", static_cast<int>(result));
    object->Release();
    FreeLibrary(library);
    return result == FCNV_OK ? 0 : 1;
}
