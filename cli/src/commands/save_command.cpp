// fcnv save IN -o OUT: loads IN as a DIB and saves it (SaveImageFile) in the type of OUT.
// An input of several pages gives every page (or those --page and --pages choose): as the
// pages of one file for TIFF and XPS output, else as one file per page.
#include <cstdio>

#include "command_support.h"
#include "dib_loader.h"
#include "input_check.h"
#include "page_choice.h"
#include "page_files.h"
#include "path_parts.h"

namespace fcnv {

int RunSave(const SaveOptions& options) {
    ResolvedFormat format;
    const std::string misfit =
        ResolveFormat(options.format, {IMG_FILE_BMP, IMG_FILE_PNG, IMG_FILE_JPEG, IMG_FILE_TIFF, IMG_FILE_XPS}, format);
    if (!misfit.empty()) {
        ReportProblem("save", misfit);
        return kExitUsage;
    }
    const std::string& output = format.target.path;
    const PageChoice choice{options.page, options.pages};
    return RunWriting(
        "save", {options.input}, output, false, [&](IImgFcnv& object, const WorkPlace& place) -> int {
            RunInputs inputs;
            std::string problem = TakeInputs({options.input}, place.scratch, inputs);
            const std::string& file = inputs.paths.empty() ? options.input : inputs.paths.front();
            const std::string& name = inputs.labels.empty() ? options.input : inputs.labels.front();
            ChosenPages chosen;
            if (problem.empty()) problem = ChoosePages(object, file, name, choice, chosen);
            if (!problem.empty()) {
                ReportProblem("save", problem);
                return kExitFailed;
            }
            const ImgFileType type = format.target.type;
            if (chosen.pages.size() > 1 && (type == IMG_FILE_TIFF || type == IMG_FILE_XPS)) {
                PageFileRequest request;
                request.inputs = inputs.paths;
                request.labels = inputs.labels;
                request.bmpPages = type == IMG_FILE_XPS;
                request.folder = place.scratch;
                if (!options.pages.empty()) ParsePageRanges(options.pages, request.ranges);
                return SaveAsOneFile("save", object, request, format, options.format.bilevel, output, place);
            }
            const bool numbered = chosen.pages.size() > 1;
            if (numbered && format.target.stream) {
                ReportProblem("save", name + " has " + std::to_string(chosen.pages.size()) +
                                          " pages to write and " + OutputName(output) +
                                          " takes one file; choose one with --page, or write TIFF");
                return kExitUsage;
            }
            for (const std::int32_t page : chosen.pages) {
                LoadRequest request;
                request.path = WidePath(file);
                request.page = LoadPageArgument(chosen, page);
                const std::string label = chosen.count > 1 ? name + ", page " + std::to_string(page) : name;
                const LoadOutcome loaded = LoadDib(object, request);
                if (loaded.result != FCNV_OK) {
                    ReportProblem("save", InputFailure(file, loaded.operation, loaded.result, label));
                    return kExitFailed;
                }
                if (!loaded.problem.empty()) {
                    ReportProblem("save", label + ": " + loaded.problem);
                    return kExitFailed;
                }
                const std::string staged = numbered ? NumberedName(place.output, page) : place.output;
                const FcnvResult result = object.SaveImageFile(
                    loaded.dib.data(), static_cast<std::uint32_t>(loaded.dib.size()), options.format.bilevel,
                    WidePath(staged).c_str(), type, format.typeOption);
                if (result != FCNV_OK) {
                    ReportProblem(
                        "save", OutputFailure(numbered ? NumberedName(output, page) : output, "SaveImageFile",
                                              result, WriteSites(place), InputBytes({file})));
                    return kExitFailed;
                }
            }
            if (numbered)
                std::printf("wrote %d pages as %s to %s\n", static_cast<int>(chosen.pages.size()),
                            NameOf(NumberedName(output, chosen.pages.front())).c_str(),
                            NameOf(NumberedName(output, chosen.pages.back())).c_str());
            return kExitOk;
        });
}

}  // namespace fcnv
