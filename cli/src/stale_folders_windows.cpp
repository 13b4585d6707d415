// Stale run folders on Windows: a folder is stale when no process of its id runs; a run's
// own folders need no hold (a process id is not reused while its process runs).
#include <filesystem>
#include <system_error>
#include <vector>

#include "stale_folders.h"
#include "winapi.h"

namespace fcnv {

namespace {

DWORD ProcessOf(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9) return 0;
    const std::string digits = name.substr(prefix.size(), dash - prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<DWORD>(std::stoul(digits));
}

bool ProcessRuns(DWORD process) {
    HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
    if (handle == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    CloseHandle(handle);
    return running;
}

}  // namespace

std::string ProcessTag() { return std::to_string(GetCurrentProcessId()) + "-"; }

void FolderHold::Hold(const std::string&) {}

void FolderHold::Release() {}

void RemoveStaleFolders(const std::string& parent, const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> stale;
    for (fs::directory_iterator entry(fs::u8path(parent), error), end; !error && entry != end;
         entry.increment(error)) {
        const DWORD process = ProcessOf(entry->path().filename().u8string(), prefix);
        if (process == 0 || process == GetCurrentProcessId() || ProcessRuns(process)) continue;
        if (entry->is_directory(error) && !entry->is_symlink(error)) stale.push_back(entry->path());
    }
    for (const fs::path& path : stale) fs::remove_all(path, error);
}

}  // namespace fcnv
