// Result codes of the library in words, and the one line a failed command prints.
#pragma once

#include <string>

#include "ZqPmFcnv.h"

namespace fcnv {

// Exit statuses of the program.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,       // an operation failed, or a file could not be written or read
    kExitUsage = 2,        // bad command line
    kExitNoLibrary = 3,    // the library or one of its modules could not be loaded
    // 128 + the signal: interrupted by SIGINT, SIGTERM or SIGHUP (see run_guard.h)
};

// What a result code means, in words.
const char* ResultMeaning(FcnvResult result);

// "<Operation> failed with <code>: <meaning>".
std::string FailureText(const char* operation, FcnvResult result);

// "fcnv <command>: <message>" on standard error, for failures outside the library.
void ReportProblem(const char* command, const std::string& message);

}  // namespace fcnv
