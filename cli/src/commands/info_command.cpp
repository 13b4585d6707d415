// fcnv info FILE... [--page N] [--json]: size, depth and page count of each file
// (GetImageInfo, GetImageInfoEx), one line or one JSON object each.
#include <cstdio>

#include "command_support.h"
#include "input_check.h"

namespace fcnv {

namespace {

// The name as a JSON string: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // The escape takes six characters and the terminating null, so eight bytes are enough.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

int RunInfo(const InfoOptions& options) {
    const std::string twice = StandardInputTwice(options.files);
    if (!twice.empty()) {
        ReportProblem("info", twice);
        return kExitUsage;
    }
    return RunReading("info", [&](IImgFcnv& object, const std::string& scratch) -> int {
        RunInputs inputs;
        const std::string unready = TakeInputs(options.files, scratch, inputs);
        if (!unready.empty()) {
            ReportProblem("info", unready);
            return kExitFailed;
        }
        int status = kExitOk;
        const bool named = options.files.size() > 1;
        for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
            const std::string& file = inputs.labels[i];
            const WideString path = WidePath(inputs.paths[i]);
            std::int32_t width = 0, height = 0, pages = 0;
            std::int16_t bits = 0;
            const bool chosenPage = options.page != 0;
            const char* operation = chosenPage ? "GetImageInfoEx" : "GetImageInfo";
            const FcnvResult result = chosenPage
                                          ? object.GetImageInfoEx(path.c_str(), &width, &height, &bits, &pages, options.page)
                                          : object.GetImageInfo(path.c_str(), &width, &height, &bits, &pages);
            if (result != FCNV_OK) {
                ReportProblem("info", InputFailure(inputs.paths[i], operation, result, file));
                status = kExitFailed;
                continue;
            }
            const int page = chosenPage ? options.page : 1;
            if (options.json) {
                std::printf("{\"file\": %s, \"page\": %d, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"pages\": %d}\n",
                            JsonString(file).c_str(), page, static_cast<int>(width), static_cast<int>(height),
                            static_cast<int>(bits), static_cast<int>(pages));
            } else {
                std::printf("%s%d x %d pixels, %d bit%s per pixel, page %d of %d\n", named ? (file + ": ").c_str() : "",
                            static_cast<int>(width), static_cast<int>(height), static_cast<int>(bits),
                            bits == 1 ? "" : "s", page, static_cast<int>(pages));
            }
        }
        return status;
    });
}

}  // namespace fcnv
