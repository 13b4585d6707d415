// fcnv multi -o OUT FILE...: every page of the files as the pages of one TIFF or XPS file
// (SaveMultiImageFile).
#include "command_support.h"
#include "input_check.h"
#include "page_files.h"
#include "progress.h"

namespace fcnv {

// Works in two stages: MakePageFiles first turns the inputs into a list of page files, and one
// library call then joins that list into the staged output. A failure in the first stage ends the
// run before the output is begun.
int RunMulti(const MultiOptions& options) {
    ResolvedFormat format;
    const std::string misfit = ResolveFormat(options.format, {IMG_FILE_TIFF, IMG_FILE_XPS}, format);
    if (!misfit.empty()) {
        ReportProblem("multi", misfit);
        return kExitUsage;
    }
    const std::string& output = format.target.path;
    return RunWriting("multi", options.files, output, false, [&](IImgFcnv& object, const WorkPlace& place) {
        PageFileRequest request;
        request.inputs = options.files;
        request.everyPage = !options.firstPage;
        // Set for XPS output and left off for TIFF, the other type accepted here.
        request.bmpPages = format.target.type == IMG_FILE_XPS;
        // Page files go into the scratch folder, which outlives the library call below and is
        // removed after the run.
        request.folder = place.scratch;
        PageFiles pages;
        const std::string problem = MakePageFiles(object, request, pages);
        if (!problem.empty()) {
            ReportProblem("multi", problem);
            return kExitFailed;
        }
        // Supplies the list and the count for the library call, so it has to stay alive until that
        // call returns.
        const FileGroup files(pages.files);
        const WideString staged = WidePath(place.output);
        const FcnvResult result = RunWithProgress("multi", ProgressStyle::kBar, [&](HWND window, UINT message) {
            return object.SaveMultiImageFile(files.List(), files.Count(), options.format.bilevel, staged.c_str(),
                                             format.target.type, format.typeOption, window, message);
        });
        if (result != FCNV_OK) {
            // The result code does not say which page failed. Only when it points to an input are
            // the pages searched for one that will not load; if none turns up, the message names
            // the output and the failed call.
            const std::string culprit = ConcernsInput(result) ? FindUnloadablePage(object, pages) : std::string();
            ReportProblem("multi", !culprit.empty() ? culprit : output + ": " + FailureText("SaveMultiImageFile", result));
            return kExitFailed;
        }
        return kExitOk;
    });
}

}  // namespace fcnv
