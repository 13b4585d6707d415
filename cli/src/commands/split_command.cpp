// fcnv split FILE -o FOLDER: every page as a numbered BMP file (SplitToBmpFiles).
#include "command_support.h"
#include "input_check.h"
#include "progress.h"

namespace fcnv {

int RunSplit(const SplitOptions& options) {
    // The input list is empty because the output is a folder and the comparison of inputs with the
    // output file has nothing to check. The flag true makes place.output the staging folder, into
    // which the library puts the numbered files.
    return RunWriting("split", {}, options.folder, true, [&](IImgFcnv& object, const WorkPlace& place) {
        const WideString input = WidePath(options.file);
        const WideString folder = WidePath(place.output);
        std::int32_t pages = 0;
        const FcnvResult result = RunWithProgress("split", ProgressStyle::kBar, [&](HWND window, UINT message) {
            return object.SplitToBmpFiles(input.c_str(), folder.c_str(), &pages, window, message);
        });
        if (result != FCNV_OK) {
            // The one call both reads and writes, so the result code decides whether the message
            // names the input file or the output folder.
            ReportProblem("split", ConcernsInput(result) ? InputFailure(options.file, "SplitToBmpFiles", result)
                                                         : options.folder + ": " + FailureText("SplitToBmpFiles", result));
            return kExitFailed;
        }
        return kExitOk;
    });
}

}  // namespace fcnv
