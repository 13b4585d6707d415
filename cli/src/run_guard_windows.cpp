// The run guard on Windows: the work runs in this process with a private temporary folder
// (TMP and TEMP point there, so the library's temporary files stay in it). A console
// interrupt (Ctrl+C, Ctrl+Break, closing the console) is held until the work returns; then
// nothing is committed, the folder goes and the status is 128 plus the signal number the
// same stop has on POSIX.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "result_text.h"
#include "run_guard.h"
#include "stale_folders.h"
#include "winapi.h"

namespace fcnv {

namespace {

constexpr int kSignalStatusBase = 128;
constexpr int kInterruptSignal = 2;
constexpr int kHangUpSignal = 1;

std::atomic<int> g_stoppedBy{0};
void (*g_beforeCommit)() = nullptr;

BOOL WINAPI OnConsoleStop(DWORD event) {
    g_stoppedBy = event == CTRL_CLOSE_EVENT ? kHangUpSignal : kInterruptSignal;
    return TRUE;
}

std::filesystem::path TemporaryRoot() {
    WCHAR buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return std::filesystem::path(L".");
    return std::filesystem::path(std::wstring(buffer, length));
}

// A new folder of the user's own under the temporary root, or an empty path.
std::filesystem::path MakeScratchFolder() {
    const std::filesystem::path root = TemporaryRoot();
    RemoveStaleFolders(root.u8string(), "fcnv-");
    const std::wstring tag = std::filesystem::u8path(ProcessTag()).wstring();
    const DWORD seed = GetTickCount();
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = root / (L"fcnv-" + tag + std::to_wstring(seed + attempt));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return std::filesystem::path();
}

}  // namespace

void HoldStopSignals() {
    static bool held = false;
    if (held) return;
    SetConsoleCtrlHandler(OnConsoleStop, TRUE);
    held = true;
}

void SetBeforeCommitHook(void (*hook)()) { g_beforeCommit = hook; }

int RunGuarded(const char* command, const std::function<int(const std::string& scratch)>& work,
               const std::function<std::string()>& commit) {
    HoldStopSignals();
    const std::filesystem::path scratch = MakeScratchFolder();
    if (scratch.empty()) {
        ReportProblem(command, "cannot make a temporary folder in " + TemporaryRoot().u8string());
        return kExitFailed;
    }
    SetEnvironmentVariableW(L"TMP", scratch.c_str());
    SetEnvironmentVariableW(L"TEMP", scratch.c_str());

    int status = g_stoppedBy != 0 ? kExitFailed : work(scratch.u8string());
    std::fflush(stdout);
    std::fflush(stderr);
    if (status == kExitOk && commit && g_beforeCommit != nullptr) g_beforeCommit();
    if (status == kExitOk && commit && g_stoppedBy == 0) {
        const std::string problem = commit();
        if (!problem.empty()) {
            ReportProblem(command, problem);
            status = kExitFailed;
        }
    }

    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    const int stoppedBy = g_stoppedBy;
    return stoppedBy != 0 ? kSignalStatusBase + stoppedBy : status;
}

}  // namespace fcnv
