// Running the machine's own programs (outside readers such as pdftoppm, tiffinfo, ImageMagick)
// from a test, with the same calls on Linux and in the Windows build under Wine, whose
// test programs start them as native processes.
#pragma once

#include <string>

namespace zqsupport {

struct ShellResult {
    int status = -1;     // the command's exit status; -1 when it could not be run at all
    std::string output;  // what it wrote to its standard output (add 2>&1 for the errors)
};

// Runs `command` with the native /bin/sh -c: a POSIX shell command line, pipes and
// redirections allowed. Paths of ours inside it go through ShellQuotePath.
ShellResult RunShell(const std::string& command);

// A path of ours as a native program sees it: unchanged on Linux; under Wine the Unix path
// of the Windows path (the folder part must exist).
std::string NativePath(const std::string& path);

// Single-quoted for the shell.
std::string ShellQuote(const std::string& text);
// NativePath, then single-quoted.
std::string ShellQuotePath(const std::string& path);

// Whether the native program `name` is on the native PATH.
bool HaveNativeTool(const std::string& name);

}  // namespace zqsupport
