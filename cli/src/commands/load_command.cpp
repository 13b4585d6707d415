// fcnv load FILE -o OUT.bmp [--page N] [--bits N]: one image or page as a BMP file; every
// page of a file of several pages, without --page, as one BMP file each (OUT_001.bmp, ...).
#include <cstdio>

#include "bmp_file.h"
#include "command_support.h"
#include "dib_loader.h"
#include "input_check.h"
#include "page_choice.h"
#include "path_parts.h"

namespace fcnv {

int RunLoad(const LoadOptions& options) {
    if (options.bitsPerPixel != 0 && options.page > 1) {
        ReportProblem("load", "--bits applies to the first page only; later pages load at their own depth");
        return kExitUsage;
    }
    OutputTarget target;
    const std::string misfit = ResolveOutput(options.output, options.type, {IMG_FILE_BMP}, target);
    if (!misfit.empty()) {
        ReportProblem("load", misfit + " (load writes BMP files; save writes the other types)");
        return kExitUsage;
    }
    const PageChoice choice{options.page, std::string()};
    return RunWriting(
        "load", {options.file}, target.path, false, [&](IImgFcnv& object, const WorkPlace& place) -> int {
            RunInputs inputs;
            std::string problem = TakeInputs({options.file}, place.scratch, inputs);
            const std::string& file = inputs.paths.empty() ? options.file : inputs.paths.front();
            const std::string& name = inputs.labels.empty() ? options.file : inputs.labels.front();
            ChosenPages chosen;
            if (problem.empty()) problem = ChoosePages(object, file, name, choice, chosen);
            if (!problem.empty()) {
                ReportProblem("load", problem);
                return kExitFailed;
            }
            const bool numbered = chosen.pages.size() > 1;
            if (numbered && target.stream) {
                ReportProblem("load", name + " has " + std::to_string(chosen.pages.size()) +
                                          " pages to write and " + OutputName(target.path) +
                                          " takes one file; choose one with --page");
                return kExitUsage;
            }
            if (numbered && options.bitsPerPixel != 0) {
                ReportProblem("load", name + " has " + std::to_string(chosen.count) +
                                          " pages and --bits applies to the first only; add --page 1");
                return kExitUsage;
            }
            for (const std::int32_t page : chosen.pages) {
                LoadRequest request;
                request.path = WidePath(file);
                request.page = options.page != 0 ? options.page : LoadPageArgument(chosen, page);
                request.bitsPerPixel = options.bitsPerPixel;
                const std::string label = chosen.count > 1 ? name + ", page " + std::to_string(page) : name;
                const LoadOutcome loaded = LoadDib(object, request);
                if (loaded.result != FCNV_OK) {
                    ReportProblem("load", InputFailure(file, loaded.operation, loaded.result, label));
                    return kExitFailed;
                }
                if (!loaded.problem.empty()) {
                    ReportProblem("load", label + ": " + loaded.problem);
                    return kExitFailed;
                }
                std::string failure;
                const std::string staged = numbered ? NumberedName(place.output, page) : place.output;
                if (!WriteBmpFile(WidePath(staged), loaded.dib, failure)) {
                    ReportProblem(
                        "load", (numbered ? NumberedName(target.path, page) : target.path) + ": " + failure);
                    return kExitFailed;
                }
            }
            if (numbered)
                std::printf("wrote %d pages as %s to %s\n", static_cast<int>(chosen.pages.size()),
                            NameOf(NumberedName(target.path, chosen.pages.front())).c_str(),
                            NameOf(NumberedName(target.path, chosen.pages.back())).c_str());
            return kExitOk;
        });
}

}  // namespace fcnv
