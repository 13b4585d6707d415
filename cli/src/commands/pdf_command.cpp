// fcnv pdf OUT.pdf FILE...: the files as the pages of one PDF document (ConvertFilesToPdf).
#include <cstdio>

#include "command_support.h"
#include "progress.h"

namespace fcnv {

namespace {

constexpr std::int32_t kDefaultQuality = 3;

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

}  // namespace

int RunPdf(const PdfOptions& options) {
    std::string setup = options.setup;
    if (!options.title.empty() && !TitleSetupText(options.title, setup)) {
        ReportProblem("pdf", "a title holding both \"=\" and \";\" (or a line break) cannot be passed; use --setup");
        return kExitUsage;
    }
    return WithLibrary("pdf", [&](IImgFcnv& object) {
        const FileGroup files(options.files);
        const std::u16string output = WidePath(options.output);
        std::u16string setupText;
        if (!ToWide(setup, setupText)) throw PathError{setup, "the setup text is not valid UTF-8"};
        // An empty text with the flag set asks for A4 pages; a text gives the document information.
        const WCHAR* setupArgument = setup.empty() && !options.fitA4 ? nullptr : setupText.c_str();
        const std::uint8_t modeFlag = options.fitA4 ? 1 : 0;
        const std::int32_t quality = options.quality != 0 ? options.quality : kDefaultQuality;
        const FcnvResult result = RunWithProgress("pdf", ProgressStyle::kSpinner, [&](HWND, UINT) {
            return object.ConvertFilesToPdf(files.List(), files.Count(), options.bilevel, output.c_str(), quality,
                                            setupArgument, modeFlag);
        });
        if (result != FCNV_OK) {
            ReportFailure("pdf", "ConvertFilesToPdf", result);
            return kExitFailed;
        }
        std::printf("wrote %d page%s to %s\n", static_cast<int>(files.Count()), files.Count() == 1 ? "" : "s",
                    options.output.c_str());
        return kExitOk;
    });
}

}  // namespace fcnv
