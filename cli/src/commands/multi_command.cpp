// fcnv multi OUT FILE... --type ...: the files as the pages of one file (SaveMultiImageFile).
#include "command_support.h"
#include "progress.h"

namespace fcnv {

int RunMulti(const MultiOptions& options) {
    const std::string misfit = CheckOutputOptions(options.format);
    if (!misfit.empty()) {
        ReportProblem("multi", misfit);
        return kExitUsage;
    }
    return WithLibrary("multi", [&](IImgFcnv& object) {
        const FileGroup files(options.files);
        const std::u16string output = WidePath(options.output);
        const FcnvResult result = RunWithProgress("multi", ProgressStyle::kBar, [&](HWND window, UINT message) {
            return object.SaveMultiImageFile(files.List(), files.Count(), options.format.bilevel, output.c_str(),
                                             OutputType(options.format.type), TypeOption(options.format), window,
                                             message);
        });
        if (result != FCNV_OK) {
            ReportFailure("multi", "SaveMultiImageFile", result);
            return kExitFailed;
        }
        return kExitOk;
    });
}

}  // namespace fcnv
