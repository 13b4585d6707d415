// The user's private temporary folder and unique temporary file names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "error_map.h"
#include "export_guard.h"
#include "native_path.h"
#include "utf.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// Room left after the folder for the longest name the modules put there.
constexpr std::size_t kLongestTempFolder = MAX_PATH - 24;

// A folder that is ours alone: a folder (not a link), owned by the user, mode 0700.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// The folder of the user's own under `root`, created with mode 0700. One that is a
// symbolic link, not a folder or not owned by the user is refused: others could read or
// plant files there.
bool NamedPrivateFolder(const std::string& root, std::string& folder) {
    folder = root + "/zq-" + std::to_string(::geteuid());
    if (folder.size() >= kLongestTempFolder) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateFolder(folder);
}

// The folders made for the process, by root. Never destroyed: modules ask for them while
// the process exits.
struct MadeFolders {
    std::mutex mutex;
    std::map<std::string, std::string> byRoot;
    pid_t maker = 0;       // the process that made them
    bool removed = false;  // gone at exit: no folder is made any more
};

MadeFolders& Made() {
    static MadeFolders& made = *new MadeFolders;
    return made;
}

// At the exit of the process that made them (or the platform layer's unload), its folders
// go with the files the modules left there (page images, their lock, temporary names);
// a folder holding anything else stays. A forked child's exit leaves its parent's alone.
void RemoveMadeFolders() {
    MadeFolders& made = Made();
    std::lock_guard<std::mutex> lock(made.mutex);
    if (made.maker != ::getpid()) return;
    made.removed = true;
    for (const auto& entry : made.byRoot) {
        const std::string& folder = entry.second;
        if (DIR* listing = ::opendir(folder.c_str())) {
            while (const dirent* item = ::readdir(listing)) {
                const std::string path = folder + "/" + item->d_name;
                struct stat st;
                if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                    ::unlink(path.c_str());
            }
            ::closedir(listing);
        }
        ::rmdir(folder.c_str());
    }
}

// When the named folder is refused, one made for this process by mkdtemp under `root`,
// kept for the process's life and removed at its exit.
bool ProcessPrivateFolder(const std::string& root, std::string& folder) {
    MadeFolders& made = Made();
    std::lock_guard<std::mutex> lock(made.mutex);
    auto known = made.byRoot.find(root);
    if (known != made.byRoot.end() && IsPrivateFolder(known->second)) {
        folder = known->second;
        return true;
    }
    if (made.removed) return false;
    std::string pattern = root + "/zq-" + std::to_string(::geteuid()) + "-XXXXXX";
    if (pattern.size() >= kLongestTempFolder || ::mkdtemp(&pattern[0]) == nullptr) return false;
    if (!IsPrivateFolder(pattern)) return false;
    if (made.maker != ::getpid()) {
        // The first folder of this process (a forked child starts its own list).
        if (made.maker == 0) std::atexit(RemoveMadeFolders);
        made.maker = ::getpid();
        made.byRoot.clear();
    }
    made.byRoot[root] = pattern;
    folder = pattern;
    return true;
}

// The user's private temporary folder under $TMPDIR (else /tmp), with its trailing '/':
// the named folder, else a folder made for the process under $TMPDIR, else one under
// /tmp. Never the current directory; false (ERROR_ACCESS_DENIED) when none can be had.
bool PrivateTempFolder(std::string& folder) {
    const char* base = std::getenv("TMPDIR");
    std::vector<std::string> roots;
    if (base != nullptr && base[0] == '/') roots.emplace_back(base);
    roots.emplace_back("/tmp");
    for (std::string& root : roots) {
        while (root.size() > 1 && root.back() == '/') root.pop_back();
    }
    if (NamedPrivateFolder(roots.front(), folder)) {
        folder += '/';
        return true;
    }
    for (const std::string& root : roots) {
        if (ProcessPrivateFolder(root, folder)) {
            folder += '/';
            return true;
        }
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

// Process-wide sequence with a random start, so names differ across processes too.
unsigned NextUniqueNumber() {
    static std::atomic<unsigned> counter{std::random_device{}()};
    unsigned value;
    do {
        value = counter.fetch_add(1) & 0xFFFF;
    } while (value == 0);
    return value;
}

}  // namespace
}  // namespace winapi

using namespace winapi;

WINAPI_EXPORT DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    std::u16string wide;
    const bool found = winapi::GuardExport(false, [&] {
        std::string folder;
        if (!PrivateTempFolder(folder)) return false;
        wide = FromNativePath(folder);
        return true;
    });
    if (!found) return 0;
    const DWORD length = static_cast<DWORD>(wide.size());
    if (lpBuffer == nullptr || nBufferLength <= length) return length + 1;
    std::copy(wide.begin(), wide.end(), lpBuffer);
    lpBuffer[length] = 0;
    SetLastError(ERROR_SUCCESS);
    return length;
}

WINAPI_EXPORT UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString,
                                           UINT uUnique, LPWSTR lpTempFileName) {
    return winapi::GuardExport<UINT>(0, [&]() -> UINT {
        if (lpPathName == nullptr || lpTempFileName == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::u16string base(lpPathName);
        if (base.empty() || (base.back() != u'\\' && base.back() != u'/')) base += u'\\';
        std::u16string prefix = lpPrefixString != nullptr ? lpPrefixString : u"";
        if (prefix.size() > 3) prefix.resize(3);

        const bool create = uUnique == 0;
        for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
            const unsigned number = create ? NextUniqueNumber() : (uUnique & 0xFFFF);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%X", number);
            std::u16string name = base + prefix;
            for (const char* c = hex; *c != 0; ++c) name += static_cast<char16_t>(*c);
            name += u".TMP";
            if (name.size() >= MAX_PATH) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return 0;
            }
            if (!create) {
                std::copy(name.begin(), name.end(), lpTempFileName);
                lpTempFileName[name.size()] = 0;
                return number;
            }
            std::string path;
            if (!ToNativePath(name.c_str(), path)) return 0;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                std::copy(name.begin(), name.end(), lpTempFileName);
                lpTempFileName[name.size()] = 0;
                SetLastError(ERROR_SUCCESS);
                return number;
            }
            if (errno != EEXIST) {
                SetLastError(errno == ENOENT ? ERROR_DIRECTORY : ErrorFromErrno(errno));
                return 0;
            }
        }
        SetLastError(ERROR_FILE_EXISTS);
        return 0;
    });
}
