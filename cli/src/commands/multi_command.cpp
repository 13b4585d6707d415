// fcnv multi -o OUT FILE...: every page of the files as the pages of one TIFF or XPS file
// (SaveMultiImageFile).
#include "command_support.h"
#include "input_check.h"
#include "page_files.h"
#include "progress.h"

namespace fcnv {

int SaveAsOneFile(const char* command, IImgFcnv& object, const PageFileRequest& request,
                  const ResolvedFormat& format, bool bilevel, const std::string& output,
                  const WorkPlace& place) {
    PageFiles pages;
    const std::string problem = MakePageFiles(object, request, pages);
    if (!problem.empty()) {
        ReportProblem(command, problem);
        return kExitFailed;
    }
    const FileGroup files(pages.files);
    const WideString staged = WidePath(place.output);
    const FcnvResult result = RunWithProgress(command, ProgressStyle::kBar, [&](HWND window, UINT message) {
        return object.SaveMultiImageFile(files.List(), files.Count(), bilevel, staged.c_str(),
                                         format.target.type, format.typeOption, window, message);
    });
    if (result != FCNV_OK) {
        const std::string culprit = ConcernsInput(result) ? FindUnloadablePage(object, pages) : std::string();
        ReportProblem(command, !culprit.empty()
                                   ? culprit
                                   : OutputFailure(output, "SaveMultiImageFile", result, WriteSites(place),
                                                   InputBytes(request.inputs)));
        return kExitFailed;
    }
    return kExitOk;
}

int RunMulti(const MultiOptions& options) {
    ResolvedFormat format;
    const std::string misfit = ResolveFormat(options.format, {IMG_FILE_TIFF, IMG_FILE_XPS}, format);
    if (!misfit.empty()) {
        ReportProblem("multi", misfit);
        return kExitUsage;
    }
    PageFileRequest request;
    request.inputs = options.files;
    request.everyPage = !options.firstPage;
    request.bmpPages = format.target.type == IMG_FILE_XPS;
    if (!options.pages.empty()) ParsePageRanges(options.pages, request.ranges);  // checked when parsed
    const std::string& output = format.target.path;
    return RunWriting(
        "multi", options.files, output, false, [&](IImgFcnv& object, const WorkPlace& place) -> int {
            PageFileRequest job = request;
            RunInputs inputs;
            const std::string unready = TakeInputs(options.files, place.scratch, inputs);
            if (!unready.empty()) {
                ReportProblem("multi", unready);
                return kExitFailed;
            }
            job.inputs = inputs.paths;
            job.labels = inputs.labels;
            job.folder = place.scratch;
            return SaveAsOneFile("multi", object, job, format, options.format.bilevel, output, place);
        });
}

}  // namespace fcnv
