#include "result_text.h"

#include <cstdio>

namespace fcnv {

const char* ResultMeaning(FcnvResult result) {
    switch (result) {
#define FCNV_RESULT_MEANING(value, name, words) \
    case name: return words;
        // Expands to one case per listed code, so two entries with the same value would not
        // compile.
        ZQPMFCNV_RESULT_CODES(FCNV_RESULT_MEANING)
#undef FCNV_RESULT_MEANING
        default: break;
    }
    return "unknown result code";
}

std::string FailureText(const char* operation, FcnvResult result) {
    return std::string(operation) + " failed with " + std::to_string(result) + ": " + ResultMeaning(result);
}

void ReportProblem(const char* command, const std::string& message) {
    std::fprintf(stderr, "fcnv %s: %s\n", command, message.c_str());
}

}  // namespace fcnv
