// Starting a program of the build (fcnv, the sample generator) from a test: in a given
// folder, with nothing on its standard input and its output and errors kept apart. On POSIX
// by fork and exec, on Windows by CreateProcessW (fcnv_process_posix.cpp, _windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace fcnv_test {

struct Outcome {
    int status = -1;  // exit status, or -1 when the program did not start or did not exit normally
    std::string out;  // text lines end in "\n" on every platform
    std::string err;
};

// The file of the build's program `name` in `folder` ("fcnv", or "fcnv.exe" on Windows).
std::string ProgramFile(const std::string& folder, const std::string& name);

// A path with "/" as the platform itself writes it ("\" on Windows).
std::string NativeSpelling(const std::string& path);

// The files beside fcnv that it needs to start at all, without the library and its modules.
std::vector<std::string> HostFilesWithoutTheLibrary();

// The file name of a module of the library on this platform ("Ltfil15u" gives Ltfil15u.so).
std::string ModuleFileName(const std::string& base);

// Runs `program` with `arguments` (UTF-8) in `folder`. The streams pass through files in
// that folder, which are gone again when it returns.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder);

}  // namespace fcnv_test
