// fcnv save IN -o OUT: loads IN as a DIB and saves it (SaveImageFile) in the type of OUT.
#include "command_support.h"
#include "dib_loader.h"
#include "input_check.h"

namespace fcnv {

// Passes the image through memory: LoadDib yields the DIB, and SaveImageFile encodes it into the
// staged file. The format is resolved first, so a bad option combination costs no loading.
int RunSave(const SaveOptions& options) {
    ResolvedFormat format;
    const std::string misfit =
        ResolveFormat(options.format, {IMG_FILE_BMP, IMG_FILE_PNG, IMG_FILE_JPEG, IMG_FILE_TIFF, IMG_FILE_XPS}, format);
    if (!misfit.empty()) {
        ReportProblem("save", misfit);
        return kExitUsage;
    }
    const std::string& output = format.target.path;
    return RunWriting("save", {options.input}, output, false, [&](IImgFcnv& object, const WorkPlace& place) {
        // Page and depth keep the request's defaults, as this command has no options for them.
        LoadRequest request;
        request.path = WidePath(options.input);
        const LoadOutcome loaded = LoadDib(object, request);
        if (loaded.result != FCNV_OK) {
            ReportProblem("save", InputFailure(options.input, loaded.operation, loaded.result));
            return kExitFailed;
        }
        // A result of FCNV_OK is not enough, since the loader can also report a problem in words;
        // the DIB goes on only when both are clear.
        if (!loaded.problem.empty()) {
            ReportProblem("save", options.input + ": " + loaded.problem);
            return kExitFailed;
        }
        // The library receives a pointer into loaded.dib, which stays owned here and alive during
        // the call. The temporary wide path likewise lasts until the call returns.
        const FcnvResult result =
            object.SaveImageFile(loaded.dib.data(), static_cast<std::uint32_t>(loaded.dib.size()),
                                 options.format.bilevel, WidePath(place.output).c_str(), format.target.type,
                                 format.typeOption);
        if (result != FCNV_OK) {
            // The input has already loaded by now, so the message names the output.
            ReportProblem("save", output + ": " + FailureText("SaveImageFile", result));
            return kExitFailed;
        }
        return kExitOk;
    });
}

}  // namespace fcnv
