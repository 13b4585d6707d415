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

// Adds a pair of the writer's keys to a setup text; a bare title (no "=") becomes a Title
// pair first, which forbids the pair separators in it.
bool AddSetupPair(std::string& text, const char* pair) {
    if (!text.empty() && text.find('=') == std::string::npos) {
        if (text.find_first_of(";\n") != std::string::npos) return false;
        text = "Title=" + text;
    }
    text += text.empty() ? std::string(pair) : std::string(";") + pair;
    return true;
}

std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Why a --setup text holds a pair the writer would pass over, or empty. A text without "="
// is a bare title and always fits.
std::string SetupMisfit(const std::string& text) {
    if (text.find('=') == std::string::npos) return std::string();
    static const char* const kInformation[] = {"title", "author", "subject", "keywords", "creator"};
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find_first_of(";\n", start);
        if (stop == std::string::npos) stop = text.size();
        const std::string pair = text.substr(start, stop - start);
        start = stop + 1;
        if (Trimmed(pair).empty()) continue;
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos) return "--setup: \"" + Trimmed(pair) + "\" is no Key=Value pair";
        const std::string key = Lower(Trimmed(pair.substr(0, equals)));
        const std::string value = Lower(Trimmed(pair.substr(equals + 1)));
        bool known = false;
        for (const char* name : kInformation) known = known || key == name;
        if (known) continue;
        if (key == "bilevelcoding" && (value == "g3" || value == "g4")) continue;
        if (key == "pagesize" && value == "a4") continue;
        if ((key == "keepjpeg" || key == "graypages") && (value == "yes" || value == "no")) continue;
        if (key == "keepjpeg" || key == "graypages")
            return "--setup: " + Trimmed(pair.substr(0, equals)) + " takes Yes or No";
        if (key == "bilevelcoding") return "--setup: BilevelCoding takes G3 or G4";
        if (key == "pagesize") return "--setup: PageSize takes A4";
        return "--setup: unknown key \"" + Trimmed(pair.substr(0, equals)) +
               "\" (the keys are Title, Author, Subject, Keywords, Creator, BilevelCoding, KeepJpeg, "
               "GrayPages "
               "and PageSize)";
    }
    return std::string();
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
    const std::string setupMisfit = SetupMisfit(setup);
    if (!setupMisfit.empty()) {
        ReportProblem("pdf", setupMisfit);
        return kExitUsage;
    }
    if (options.group4 && !AddSetupPair(setup, "BilevelCoding=G4")) {
        ReportProblem("pdf", "a title holding \";\" (or a line break) cannot be combined with --group4; use --setup");
        return kExitUsage;
    }
    // A4 pages with document information: the writer's PageSize key (the A4 mode of an
    // empty text carries none).
    if (options.fitA4 && !setup.empty() && !AddSetupPair(setup, "PageSize=A4")) {
        ReportProblem(
            "pdf", "a title holding \";\" (or a line break) cannot be combined with --fit-a4; use --setup");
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
                                         : OutputFailure(output, "ConvertFilesToPdf", result,
                                                         WriteSites(place), InputBytes(inputs.paths)));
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
