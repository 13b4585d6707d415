// Windows: CreateProcessW with a command line quoted as the C runtime splits it, the
// standard streams inherited as handles to files; CRLF line ends of the child's text
// output are read as "\n".
#include "fcnv_process.h"
#include "utf8_windows.h"

#include <windows.h>

#include <fstream>
#include <iterator>

namespace fcnv_test {
namespace {

// Owns one handle and closes it at the end of the scope. Copying is deleted because two owners
// would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    // Both values are tested because CreateFileW reports failure with INVALID_HANDLE_VALUE, while
    // null marks a handle that Close has already dealt with.
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (valid()) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

// A file the child inherits as a standard stream.
HANDLE InheritedFile(const std::wstring& name, bool write) {
    // The TRUE makes the handle inheritable; without it the child could not use the handle as a
    // stream, even though CreateProcessW is told to inherit.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string TextOf(const std::wstring& name) {
    std::string text;
    {
        // The inner scope closes the stream before DeleteFileW, since an open file can usually not
        // be deleted on Windows.
        std::ifstream in(name.c_str(), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    DeleteFileW(name.c_str());
    std::string lines;
    // Drops a carriage return only directly before a line feed: "a\r\nb" becomes "a\nb", while a
    // lone one, also at the very end, is kept.
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) lines.push_back(text[at]);
    return lines;
}

}  // namespace

std::string ProgramFile(const std::string& folder, const std::string& name) { return folder + "/" + name + ".exe"; }

std::string NativeSpelling(const std::string& path) {
    std::string native = path;
    for (char& c : native)
        if (c == '/') c = '\\';
    return native;
}

std::vector<std::string> HostFilesWithoutTheLibrary() {
    return {"fcnv.exe", "libgcc_s_dw2-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll"};
}

std::string ModuleFileName(const std::string& base) { return base + ".dll"; }

namespace {

// The child's exit status, or -1 when it did not start.
int Run(const std::wstring& file, std::wstring line, const std::wstring& folder, const std::wstring& outName,
        const std::wstring& errName) {
    // All three handles close when Run returns, whichever way it leaves.
    Handle out(InheritedFile(outName, true));
    Handle err(InheritedFile(errName, true));
    Handle in(InheritedFile(L"NUL", false));
    if (!out.valid() || !err.valid() || !in.valid()) return -1;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    // The line is a by-value copy because CreateProcessW may write into its command line buffer,
    // which must not be constant.
    if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                        &process)) {
        return -1;
    }
    Handle child(process.hProcess);
    CloseHandle(process.hThread);
    DWORD code = 0;
    // Waits without a time limit; the exit code is final only once the process has ended.
    if (WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.get(), &code))
        return -1;
    return static_cast<int>(code);
}

}  // namespace

Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder) {
    const std::wstring file = zqsupport::WidenUtf8(program);
    std::wstring line = zqsupport::CommandLine(file, arguments);
    const std::wstring outName = zqsupport::WidenUtf8(folder + "/.stdout");
    const std::wstring errName = zqsupport::WidenUtf8(folder + "/.stderr");
    Outcome run;
    run.status = Run(file, line, zqsupport::WidenUtf8(folder), outName, errName);
    // Run has closed its handles by now. They were opened without delete sharing, so while open
    // they would keep TextOf from removing the files.
    run.out = TextOf(outName);
    run.err = TextOf(errName);
    return run;
}

}  // namespace fcnv_test
