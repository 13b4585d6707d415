// Stale run folders on POSIX: a run holds its folders with flock, which ends with the
// process however it ends; a folder is stale when its process is gone and nobody holds it
// (a process of the same id in another PID namespace still holds its lock).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "stale_folders.h"

namespace fcnv {

namespace {

// The process id a name gives after the prefix, or 0 when it is not prefix, digits, "-".
pid_t ProcessOf(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9) return 0;
    const std::string digits = name.substr(prefix.size(), dash - prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
}

}  // namespace

std::string ProcessTag() { return std::to_string(static_cast<long>(getpid())) + "-"; }

void FolderHold::Hold(const std::string& folder) {
    Release();
    handle_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle_ >= 0 && flock(handle_, LOCK_EX | LOCK_NB) != 0) Release();
}

void FolderHold::Release() {
    if (handle_ >= 0) close(handle_);
    handle_ = -1;
}

void RemoveStaleFolders(const std::string& parent, const std::string& prefix) {
    DIR* folder = opendir(parent.c_str());
    if (folder == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        const pid_t process = ProcessOf(name, prefix);
        if (process <= 0 || process == getpid()) continue;
        if (kill(process, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask about
        const std::string path = parent + "/" + name;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid())
            continue;
        const int handle = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0) continue;
        if (flock(handle, LOCK_EX | LOCK_NB) == 0) stale.push_back(path);
        close(handle);
    }
    closedir(folder);
    for (const std::string& path : stale) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

}  // namespace fcnv
