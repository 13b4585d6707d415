// The native shell from a Windows test program under Wine. Wine's ntdll starts a Unix program
// and waits for it (__wine_unix_spawnvp); its kernel32 maps Windows paths to Unix ones
// (wine_get_unix_file_name). On a Windows without Wine neither exists, and every command
// reports that it could not be run.
#include "outside_shell.h"
#include "utf8_windows.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace zqsupport {
namespace {

using SpawnFunction = LONG(WINAPI*)(char* const argv[], int wait);
using UnixNameFunction = char*(CDECL*)(const WCHAR* dosName);

SpawnFunction Spawn() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<SpawnFunction>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "__wine_unix_spawnvp")))
                 : nullptr;
}

UnixNameFunction UnixName() {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 ? reinterpret_cast<UnixNameFunction>(
                          reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")))
                    : nullptr;
}

// The Unix name of an existing Windows path, or empty.
std::string ExistingUnixName(const std::string& path) {
    const UnixNameFunction unixName = UnixName();
    if (unixName == nullptr) return {};
    char* name = unixName(WidenUtf8(path).c_str());
    if (name == nullptr) return {};
    std::string copy = name;
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
}

// A file of this process's own in the temporary folder for the command's output.
class OutputFile {
public:
    OutputFile() {
        WCHAR folder[MAX_PATH + 1];
        WCHAR name[MAX_PATH + 1];
        if (GetTempPathW(MAX_PATH, folder) != 0 && GetTempFileNameW(folder, L"zsh", 0, name) != 0) path_ = name;
    }
    ~OutputFile() {
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::string Utf8Path() const { return path_.empty() ? std::string() : NarrowToUtf8(path_.c_str()); }
    std::string Read() const {
        std::ifstream in(path_.c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::wstring path_;
};

}  // namespace

ShellResult RunShell(const std::string& command) {
    ShellResult result;
    const SpawnFunction spawn = Spawn();
    OutputFile output;
    const std::string outputName = ExistingUnixName(output.Utf8Path());
    if (spawn == nullptr || outputName.empty()) return result;
    // The child has no standard input of ours, and its standard output goes to the file.
    // It starts in the Unix folder of our current folder, so relative names mean the same.
    std::string script;
    WCHAR current[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    if (length > 0 && length <= MAX_PATH) {
        if (const std::string folder = ExistingUnixName(NarrowToUtf8(current)); !folder.empty())
            script = "cd " + ShellQuote(folder) + " || exit 127\n";
    }
    script += "( " + command + "\n) </dev/null >" + ShellQuote(outputName);
    std::vector<char> shell = {'/', 'b', 'i', 'n', '/', 's', 'h', '\0'};
    std::vector<char> option = {'-', 'c', '\0'};
    std::vector<char> body(script.begin(), script.end());
    body.push_back('\0');
    char* const argv[] = {shell.data(), option.data(), body.data(), nullptr};
    const LONG status = spawn(argv, 1);
    if (status < 0) return result;  // an NTSTATUS: the shell did not start
    result.status = static_cast<int>(status);
    result.output = output.Read();
    return result;
}

std::string NativePath(const std::string& path) {
    if (path.empty()) return path;
    if (std::string whole = ExistingUnixName(path); !whole.empty()) return whole;
    // A file not made yet: its folder's Unix name and its own name.
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 == path.size()) return {};
    const std::string folder = ExistingUnixName(path.substr(0, cut + 1));
    if (folder.empty()) return {};
    return folder + (folder.back() == '/' ? "" : "/") + path.substr(cut + 1);
}

}  // namespace zqsupport
