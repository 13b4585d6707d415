// fcnv split FILE OUTDIR: every page as a numbered BMP file (SplitToBmpFiles).
#include <sys/stat.h>

#include "command_support.h"
#include "progress.h"

namespace fcnv {

int RunSplit(const SplitOptions& options) {
    struct stat folderState {};
    if (stat(options.folder.c_str(), &folderState) != 0 || !S_ISDIR(folderState.st_mode)) {
        ReportProblem("split", options.folder + ": no such folder");
        return kExitFailed;
    }
    return WithLibrary("split", [&](IImgFcnv& object) {
        const std::u16string input = WidePath(options.file);
        const std::u16string folder = WidePath(options.folder);
        std::int32_t pages = 0;
        const FcnvResult result = RunWithProgress("split", ProgressStyle::kBar, [&](HWND window, UINT message) {
            return object.SplitToBmpFiles(input.c_str(), folder.c_str(), &pages, window, message);
        });
        if (result != FCNV_OK) {
            ReportFailure("split", "SplitToBmpFiles", result);
            return kExitFailed;
        }
        return kExitOk;
    });
}

}  // namespace fcnv
