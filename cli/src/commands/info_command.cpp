// fcnv info FILE [--page N] [--json]: size, depth and page count (GetImageInfo, GetImageInfoEx).
#include <cstdio>

#include "command_support.h"

namespace fcnv {

int RunInfo(const InfoOptions& options) {
    return WithLibrary("info", [&](IImgFcnv& object) {
        const std::u16string path = WidePath(options.file);
        std::int32_t width = 0, height = 0, pages = 0;
        std::int16_t bits = 0;
        const bool chosenPage = options.page != 0;
        const FcnvResult result = chosenPage
                                      ? object.GetImageInfoEx(path.c_str(), &width, &height, &bits, &pages, options.page)
                                      : object.GetImageInfo(path.c_str(), &width, &height, &bits, &pages);
        if (result != FCNV_OK) {
            ReportFailure("info", chosenPage ? "GetImageInfoEx" : "GetImageInfo", result);
            return kExitFailed;
        }
        const int page = chosenPage ? options.page : 1;
        if (options.json) {
            std::printf("{\"page\": %d, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"pages\": %d}\n", page,
                        static_cast<int>(width), static_cast<int>(height), static_cast<int>(bits),
                        static_cast<int>(pages));
        } else {
            std::printf("%d x %d pixels, %d bit%s per pixel, page %d of %d\n", static_cast<int>(width),
                        static_cast<int>(height), static_cast<int>(bits), bits == 1 ? "" : "s", page,
                        static_cast<int>(pages));
        }
        return kExitOk;
    });
}

}  // namespace fcnv
