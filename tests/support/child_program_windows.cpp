// Child programs on Windows: CreateProcessW with a command line quoted as the C runtime
// splits it, and the wait for the process's end.
#include "child_program.h"
#include "utf8_windows.h"

#include <windows.h>

namespace zqsupport {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const std::wstring path = WidenUtf8(program);
    std::wstring line = CommandLine(path, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

}  // namespace zqsupport
