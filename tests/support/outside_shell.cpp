/*
 * Quotes text and paths for a POSIX shell and looks programs up by running a command through
 * RunShell.
 */
#include "outside_shell.h"

namespace zqsupport {

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Close, escaped quote, reopen: a'b becomes 'a'\''b'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string ShellQuotePath(const std::string& path) { return ShellQuote(NativePath(path)); }

bool HaveNativeTool(const std::string& name) {
    return RunShell("command -v " + ShellQuote(name) + " >/dev/null 2>&1").status == 0;
}

}  // namespace zqsupport
