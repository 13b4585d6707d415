// Child programs on Windows: CreateProcessW with a command line quoted as the C runtime
// splits it, and the wait for the process's end.
#include "child_program.h"
#include "utf8_windows.h"

#include <windows.h>

namespace zqsupport {
namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: in quotes, a quote
// escaped by a backslash, and the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const std::wstring path = WidenUtf8(program);
    std::wstring line = Quoted(path);
    for (const std::string& argument : arguments) line += L" " + Quoted(WidenUtf8(argument));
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
