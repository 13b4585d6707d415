// fcnv split FILE -o FOLDER [--pages LIST]: every page, or those listed, as a numbered BMP
// file (SplitToBmpFiles).
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "command_support.h"
#include "input_check.h"
#include "page_choice.h"
#include "progress.h"

namespace fcnv {

namespace {

// The page number of a file the split named base_NNN.BMP, or 0.
std::int32_t SplitPageOf(const std::string& name) {
    const std::size_t underscore = name.find_last_of('_');
    const std::size_t dot = name.find_last_of('.');
    if (underscore == std::string::npos || dot == std::string::npos || dot <= underscore + 1) return 0;
    const std::string digits = name.substr(underscore + 1, dot - underscore - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
    return static_cast<std::int32_t>(std::strtol(digits.c_str(), nullptr, 10));
}

// Removes the split's files of pages not chosen from the private folder.
void KeepChosenPages(const std::string& folder, const ChosenPages& chosen) {
    namespace fs = std::filesystem;
    const std::set<std::int32_t> kept(chosen.pages.begin(), chosen.pages.end());
    std::error_code error;
    std::vector<fs::path> dropped;
    for (fs::directory_iterator entry(fs::u8path(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::int32_t page = SplitPageOf(entry->path().filename().u8string());
        if (page != 0 && kept.count(page) == 0) dropped.push_back(entry->path());
    }
    for (const fs::path& path : dropped) fs::remove(path, error);
}

}  // namespace

int RunSplit(const SplitOptions& options) {
    return RunWriting(
        "split", {}, options.folder, true, [&](IImgFcnv& object, const WorkPlace& place) -> int {
            RunInputs inputs;
            std::string problem = TakeInputs({options.file}, place.scratch, inputs);
            const std::string& file = inputs.paths.empty() ? options.file : inputs.paths.front();
            const std::string& name = inputs.labels.empty() ? options.file : inputs.labels.front();
            ChosenPages chosen;
            // The pages are checked against the count before anything is written.
            if (problem.empty() && !options.pages.empty())
                problem = ChoosePages(object, file, name, PageChoice{0, options.pages}, chosen);
            if (!problem.empty()) {
                ReportProblem("split", problem);
                return kExitFailed;
            }
            const WideString input = WidePath(file);
            const WideString folder = WidePath(place.output);
            std::int32_t pages = 0;
            const FcnvResult result =
                RunWithProgress("split", ProgressStyle::kBar, [&](HWND window, UINT message) {
                    return object.SplitToBmpFiles(input.c_str(), folder.c_str(), &pages, window, message);
                });
            if (result != FCNV_OK) {
                ReportProblem("split", ConcernsInput(result)
                                           ? InputFailure(file, "SplitToBmpFiles", result, name)
                                           : OutputFailure(options.folder, "SplitToBmpFiles", result,
                                                           WriteSites(place, true), InputBytes({file})));
                return kExitFailed;
            }
            if (!options.pages.empty() && pages > 1) KeepChosenPages(place.output, chosen);
            return kExitOk;
        });
}

}  // namespace fcnv
