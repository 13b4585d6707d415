// fcnv load FILE -o OUT.bmp [--page N] [--bits N]: one image or page as a BMP file.
#include "bmp_file.h"
#include "command_support.h"
#include "dib_loader.h"

namespace fcnv {

int RunLoad(const LoadOptions& options) {
    if (options.bitsPerPixel != 0 && options.page > 1) {
        ReportProblem("load", "--bits applies to the first page only; later pages load at their own depth");
        return kExitUsage;
    }
    return WithLibrary("load", [&](IImgFcnv& object) {
        LoadRequest request;
        request.path = WidePath(options.file);
        request.page = options.page;
        request.bitsPerPixel = options.bitsPerPixel;
        const std::u16string output = WidePath(options.output);
        const LoadOutcome loaded = LoadDib(object, request);
        if (loaded.result != FCNV_OK) {
            ReportFailure("load", loaded.operation, loaded.result);
            return kExitFailed;
        }
        if (!loaded.problem.empty()) {
            ReportProblem("load", loaded.problem);
            return kExitFailed;
        }
        std::string problem;
        if (!WriteBmpFile(output, loaded.dib, problem)) {
            ReportProblem("load", options.output + ": " + problem);
            return kExitFailed;
        }
        return kExitOk;
    });
}

}  // namespace fcnv
