// fcnv pdf -o OUT.pdf FILE...: every page of the files as the pages of one PDF document
// (ConvertFilesToPdf).
#include <cstdio>

#include "command_support.h"
#include "input_check.h"
#include "page_files.h"
#include "progress.h"
#include "standard_streams.h"

namespace fcnv {

namespace {

// The setup text for a title. A title without "=" is taken whole; one with "=" needs the
// key, which then forbids the pair separators.
bool TitleSetupText(const std::string& title, std::string& text) {
    if (title.find('=') == std::string::npos) {
        text = title;
        return true;
    }
    if (title.find_first_of(";\n") != std::string::npos) return false;
    text = "Title=" + title;
    return true;
}

// Adds the writer's key for Group 4 bilevel pages to a setup text; a bare title (no "=")
// becomes a Title pair first, which forbids the pair separators in it.
bool AddGroup4Key(std::string& text) {
    if (!text.empty() && text.find('=') == std::string::npos) {
        if (text.find_first_of(";\n") != std::string::npos) return false;
        text = "Title=" + text;
    }
    text += text.empty() ? "BilevelCoding=G4" : ";BilevelCoding=G4";
    return true;
}

}  // namespace

int RunPdf(const PdfOptions& options) {
    ResolvedFormat format;
    const std::string misfit = ResolveFormat(options.format, {IMG_FILE_PDF}, format);
    if (!misfit.empty()) {
        ReportProblem("pdf", misfit);
        return kExitUsage;
    }
    std::string setup = options.setup;
    if (!options.title.empty() && !TitleSetupText(options.title, setup)) {
        ReportProblem("pdf", "a title holding both \"=\" and \";\" (or a line break) cannot be passed; use --setup");
        return kExitUsage;
    }
    if (options.group4 && !AddGroup4Key(setup)) {
        ReportProblem("pdf", "a title holding \";\" (or a line break) cannot be combined with --group4; use --setup");
        return kExitUsage;
    }
    WideString setupText;
    if (!ToWide(setup, setupText)) {
        ReportProblem("pdf", "the setup text is not valid UTF-8");
        return kExitUsage;
    }
    const std::string& output = format.target.path;
    return RunWriting(
        "pdf", options.files, output, false, [&](IImgFcnv& object, const WorkPlace& place) -> int {
            RunInputs inputs;
            const std::string unready = TakeInputs(options.files, place.scratch, inputs);
            if (!unready.empty()) {
                ReportProblem("pdf", unready);
                return kExitFailed;
            }
            PageFileRequest request;
            request.inputs = inputs.paths;
            request.labels = inputs.labels;
            request.everyPage = !options.firstPage;
            if (!options.pages.empty())
                ParsePageRanges(options.pages, request.ranges);  // checked when parsed
            request.folder = place.scratch;
            PageFiles pages;
            const std::string problem = MakePageFiles(object, request, pages);
            if (!problem.empty()) {
                ReportProblem("pdf", problem);
                return kExitFailed;
            }
            const FileGroup files(pages.files);
            const WideString staged = WidePath(place.output);
            // An empty text with the flag set asks for A4 pages; a text gives the document information.
            const WCHAR* setupArgument = setup.empty() && !options.fitA4 ? nullptr : setupText.c_str();
            const std::uint8_t modeFlag = options.fitA4 ? 1 : 0;
            const FcnvResult result = RunWithProgress("pdf", ProgressStyle::kSpinner, [&](HWND, UINT) {
                return object.ConvertFilesToPdf(files.List(), files.Count(), options.format.bilevel,
                                                staged.c_str(), format.typeOption, setupArgument, modeFlag);
            });
            if (result != FCNV_OK) {
                const std::string culprit =
                    ConcernsInput(result) ? FindUnloadablePage(object, pages) : std::string();
                ReportProblem("pdf", !culprit.empty()
                                         ? culprit
                                         : output + ": " + FailureText("ConvertFilesToPdf", result));
                return kExitFailed;
            }
            // Standard output carries the document: the summary goes to standard error then.
            std::fprintf(format.target.stream ? stderr : stdout, "wrote %d page%s to %s\n",
                         static_cast<int>(files.Count()), files.Count() == 1 ? "" : "s",
                         IsStandardStream(output) ? "standard output" : output.c_str());
            return kExitOk;
        });
}

}  // namespace fcnv
