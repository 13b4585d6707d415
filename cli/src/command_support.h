// What every subcommand shares: the library object, failures of path arguments, and the
// output types with their options.
#pragma once

#include <cstdio>
#include <new>
#include <string>

#include "commands.h"
#include "conversion_library.h"
#include "host_paths.h"
#include "result_text.h"

namespace fcnv {

// Runs body(object) with a fresh conversion object; reports a missing library, a path that
// cannot be handed over, and exhausted memory, each as one line with its exit status.
template <typename Body>
int WithLibrary(const char* command, Body body) {
    try {
        ConversionLibrary library;
        if (library.Object() == nullptr) {
            ReportProblem(command, library.Problem());
            return kExitNoLibrary;
        }
        return body(*library.Object());
    } catch (const PathError& error) {
        ReportProblem(command, error.path + ": " + error.reason);
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        ReportProblem(command, "out of memory");
        return kExitFailed;
    }
}

// The library's type code of a --type name (0 for none).
ImgFileType OutputType(const std::string& name);

// The type option that travels with the type: the JPEG quality level, or the TIFF
// compression selector.
std::int32_t TypeOption(const OutputOptions& options);

// Empty when the options fit the type, else why not (a usage error).
std::string CheckOutputOptions(const OutputOptions& options);

}  // namespace fcnv
