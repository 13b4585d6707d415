// The native shell on Linux: popen.
#include "outside_shell.h"

#include <stdio.h>
#include <sys/wait.h>

namespace zqsupport {

ShellResult RunShell(const std::string& command) {
    ShellResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    // The untouched result still has status -1, for a command that could not be run.
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    // Only after the output is drained, so the command is not cut off while writing.
    const int status = ::pclose(pipe);
    if (status == -1)
        result.status = -1;
    else if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else
        result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return result;
}

std::string NativePath(const std::string& path) { return path; }

}  // namespace zqsupport
