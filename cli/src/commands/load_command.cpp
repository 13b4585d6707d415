// fcnv load FILE -o OUT.bmp [--page N] [--bits N]: one image or page as a BMP file.
#include "bmp_file.h"
#include "command_support.h"
#include "dib_loader.h"
#include "input_check.h"

namespace fcnv {

int RunLoad(const LoadOptions& options) {
    // Page 0 (not given) and page 1 both mean the first page, so --bits 8 passes with either and
    // is refused from --page 2 on.
    if (options.bitsPerPixel != 0 && options.page > 1) {
        ReportProblem("load", "--bits applies to the first page only; later pages load at their own depth");
        return kExitUsage;
    }
    OutputTarget target;
    // BMP is the only type offered, so a different --type or extension is turned down before the
    // library is loaded.
    const std::string misfit = ResolveOutput(options.output, options.type, {IMG_FILE_BMP}, target);
    if (!misfit.empty()) {
        ReportProblem("load", misfit + " (load writes BMP files; save writes the other types)");
        return kExitUsage;
    }
    // Loads into memory first and writes second, so a file that cannot be read never reaches
    // WriteBmpFile.
    return RunWriting("load", {options.file}, target.path, false, [&](IImgFcnv& object, const WorkPlace& place) {
        LoadRequest request;
        request.path = WidePath(options.file);
        request.page = options.page;
        request.bitsPerPixel = options.bitsPerPixel;
        const LoadOutcome loaded = LoadDib(object, request);
        if (loaded.result != FCNV_OK) {
            ReportProblem("load", InputFailure(options.file, loaded.operation, loaded.result));
            return kExitFailed;
        }
        // Loading can fail in two ways: the library returns an error code, handled above, or the
        // loader describes a problem in words although the code is FCNV_OK. The DIB is used only
        // after both checks.
        if (!loaded.problem.empty()) {
            ReportProblem("load", options.file + ": " + loaded.problem);
            return kExitFailed;
        }
        std::string problem;
        if (!WriteBmpFile(WidePath(place.output), loaded.dib, problem)) {
            // Names the requested path, since the staged one in place.output means nothing to the
            // user.
            ReportProblem("load", target.path + ": " + problem);
            return kExitFailed;
        }
        return kExitOk;
    });
}

}  // namespace fcnv
