// fcnv save IN OUT --type ...: loads IN as a DIB and saves it (SaveImageFile).
#include "command_support.h"
#include "dib_loader.h"

namespace fcnv {

int RunSave(const SaveOptions& options) {
    const std::string misfit = CheckOutputOptions(options.format);
    if (!misfit.empty()) {
        ReportProblem("save", misfit);
        return kExitUsage;
    }
    return WithLibrary("save", [&](IImgFcnv& object) {
        LoadRequest request;
        request.path = WidePath(options.input);
        const std::u16string output = WidePath(options.output);
        const LoadOutcome loaded = LoadDib(object, request);
        if (loaded.result != FCNV_OK) {
            ReportFailure("save", loaded.operation, loaded.result);
            return kExitFailed;
        }
        if (!loaded.problem.empty()) {
            ReportProblem("save", loaded.problem);
            return kExitFailed;
        }
        const FcnvResult result =
            object.SaveImageFile(loaded.dib.data(), static_cast<std::uint32_t>(loaded.dib.size()),
                                 options.format.bilevel, output.c_str(), OutputType(options.format.type),
                                 TypeOption(options.format));
        if (result != FCNV_OK) {
            ReportFailure("save", "SaveImageFile", result);
            return kExitFailed;
        }
        return kExitOk;
    });
}

}  // namespace fcnv
