#include "command_support.h"

#include <filesystem>
#include <system_error>

#include "input_check.h"
#include "output_staging.h"
#include "path_parts.h"
#include "quality_level.h"
#include "run_guard.h"
#include "standard_streams.h"

namespace fcnv {

namespace {

constexpr std::int32_t kDefaultLevel = 3;

}  // namespace

std::string ResolveFormat(const OutputOptions& options, const std::vector<ImgFileType>& writable,
                          ResolvedFormat& resolved) {
    std::string problem = ResolveOutput(options.output, options.type, writable, resolved.target);
    if (!problem.empty()) return problem;
    const ImgFileType type = resolved.target.type;
    if (!options.quality.empty()) {
        if (type != IMG_FILE_JPEG && type != IMG_FILE_PDF) return "--quality applies to JPEG and PDF output only";
        problem = ParseQuality(options.quality, resolved.level);
        if (!problem.empty()) return problem;
    }
    if (options.compress && type != IMG_FILE_TIFF) return "--compress applies to TIFF output only";
    if (options.bilevel && type == IMG_FILE_JPEG)
        return "--bilevel does not apply to JPEG output, which holds no 1-bit pages; write PNG or TIFF";
    if (type == IMG_FILE_JPEG || type == IMG_FILE_PDF)
        resolved.typeOption = resolved.level != 0 ? resolved.level : kDefaultLevel;
    else if (type == IMG_FILE_TIFF)
        resolved.typeOption = options.compress ? 1 : 0;
    return std::string();
}

std::vector<WriteSite> WriteSites(const WorkPlace& place, bool folderOutput) {
    return {{folderOutput ? place.output : FolderOf(place.output), std::string()},
            {place.scratch, "the temporary folder " + FolderOf(place.scratch)}};
}

int RunWriting(const char* command, const std::vector<std::string>& inputs, const std::string& output,
               bool folderOutput, const WritingWork& work) {
    const std::string twice = StandardInputTwice(inputs);
    if (!twice.empty()) {
        ReportProblem(command, twice);
        return kExitUsage;
    }
    if (folderOutput && IsStandardStream(output)) {
        ReportProblem(command, "-o - is standard output, and this command writes files into a folder");
        return kExitUsage;
    }
    const bool stream = !folderOutput && IsStreamOutput(output);
    const int same = IsStandardStream(output) ? -1 : InputThatIsTheOutput(inputs, output);
    if (same >= 0) {
        ReportProblem(command, output + " is the input " + inputs[static_cast<std::size_t>(same)] +
                                   "; writing there would lose it");
        return kExitUsage;
    }
    const std::string misread = NameTheLibraryMisreads(output);
    if (!misread.empty()) {
        ReportProblem(command, output + ": " + misread);
        return kExitUsage;
    }
    std::error_code error;
    const bool isFolder = std::filesystem::is_directory(std::filesystem::u8path(output), error);
    if (!folderOutput && !stream && (isFolder || output.empty() || EndsWithSeparator(output))) {
        ReportProblem(command, output + ": is a folder; -o names the file to write");
        return kExitUsage;
    }
    if (folderOutput && !isFolder && std::filesystem::exists(std::filesystem::u8path(output), error)) {
        ReportProblem(command, output + ": is a file; -o names the folder to write into");
        return kExitUsage;
    }
    // An existing output that cannot take the result is refused before any work is done.
    const std::string refusal =
        folderOutput || IsStandardStream(output) ? std::string() : OutputRefusal(output);
    if (!refusal.empty()) {
        ReportProblem(command, output + ": " + refusal);
        return kExitFailed;
    }
    OutputStaging staging;
    const std::string problem = staging.Create(folderOutput ? output : FolderOf(output), folderOutput,
                                               folderOutput ? std::string() : StagingParentFor(output));
    if (!problem.empty()) {
        ReportProblem(command, output + ": cannot write there: " + problem);
        return kExitFailed;
    }
    WorkPlace place;
    place.output = folderOutput ? staging.Folder() : staging.Staged(stream ? "output" : NameOf(output));
    return RunGuarded(
        command,
        [&](const std::string& scratch) {
            place.scratch = scratch;
            return WithLibrary(command, [&](IImgFcnv& object) { return work(object, place); });
        },
        [&] { return stream ? staging.CommitInto(output) : staging.Commit(); });
}

int RunReading(const char* command,
               const std::function<int(IImgFcnv& object, const std::string& scratch)>& body) {
    return RunGuarded(command, [&](const std::string& scratch) {
        return WithLibrary(command, [&](IImgFcnv& object) { return body(object, scratch); });
    });
}

std::string StandardInputTwice(const std::vector<std::string>& given) {
    int count = 0;
    for (const std::string& input : given) count += IsStandardStream(input) ? 1 : 0;
    return count > 1 ? "standard input (-) can be read only once; name it once" : std::string();
}

std::string TakeInputs(const std::vector<std::string>& given, const std::string& scratch, RunInputs& inputs) {
    inputs = RunInputs();
    for (const std::string& input : given) {
        if (!IsStandardStream(input)) {
            inputs.paths.push_back(input);
            inputs.labels.push_back(input);
            continue;
        }
        const std::string copy = scratch + "/stdin";
        const std::string problem = CopyStandardInput(copy);
        if (!problem.empty()) return "standard input: " + problem;
        inputs.paths.push_back(copy);
        inputs.labels.push_back("standard input");
    }
    return std::string();
}

}  // namespace fcnv
