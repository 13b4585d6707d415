#include "share_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "winapi/kernel.h"

namespace winapi {
namespace {

// The lock bytes, one per fact a handle can state about itself. A handle holds a shared
// lock on each byte that is true of it, and looks for shared locks of others on the bytes
// that would conflict with it.
constexpr off_t kLockBase = 0x7FFFFFFF00000000LL;
enum LockByte : off_t { kReads = 0, kWrites = 1, kDeniesRead = 2, kDeniesWrite = 3, kDeniesDelete = 4 };

using FileKey = std::pair<dev_t, ino_t>;

struct Claims {
    std::mutex mutex;
    std::multimap<FileKey, const ShareClaim*> byFile;
};

Claims& Table() {
    // Never destroyed: handles may still close while the process exits.
    static Claims& table = *new Claims;
    return table;
}

struct flock LockOf(short type, LockByte byte) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase + byte;
    lock.l_len = 1;
    return lock;
}

// Whether another open file holds a shared lock on the byte.
bool HasLock(int fd, LockByte byte) {
    struct flock lock = LockOf(F_WRLCK, byte);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool TakeLock(int fd, LockByte byte) {
    struct flock lock = LockOf(F_RDLCK, byte);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

class ShareClaim {
public:
    ShareClaim(FileKey key, DWORD access, DWORD share) : m_key(key), m_access(access), m_share(share) {}
    ~ShareClaim() {
        if (m_registered) {
            Claims& table = Table();
            std::lock_guard<std::mutex> lock(table.mutex);
            auto range = table.byFile.equal_range(m_key);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == this) {
                    table.byFile.erase(it);
                    break;
                }
            }
        }
        if (m_lockFd >= 0) ::close(m_lockFd);
    }
    ShareClaim(const ShareClaim&) = delete;
    ShareClaim& operator=(const ShareClaim&) = delete;

    bool Reads() const { return (m_access & GENERIC_READ) != 0; }
    bool Writes() const { return (m_access & GENERIC_WRITE) != 0; }
    bool Shares(DWORD mode) const { return (m_share & mode) != 0; }

    // Whether two handles of one file can be open together.
    bool CompatibleWith(const ShareClaim& other) const {
        return !(Reads() && !other.Shares(FILE_SHARE_READ)) && !(Writes() && !other.Shares(FILE_SHARE_WRITE)) &&
               !(other.Reads() && !Shares(FILE_SHARE_READ)) && !(other.Writes() && !Shares(FILE_SHARE_WRITE));
    }

    // States this claim to other processes through its own descriptor of the file (its
    // locks go with that descriptor) and looks for theirs; false on a conflict. A file the
    // process cannot open for reading states nothing.
    bool StateAcrossProcesses(int fd) {
        m_lockFd = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_lockFd < 0) return true;
        const std::pair<bool, LockByte> facts[] = {{Reads(), kReads},
                                                   {Writes(), kWrites},
                                                   {!Shares(FILE_SHARE_READ), kDeniesRead},
                                                   {!Shares(FILE_SHARE_WRITE), kDeniesWrite},
                                                   {!Shares(FILE_SHARE_DELETE), kDeniesDelete}};
        for (const auto& [holds, byte] : facts) {
            if (holds && !TakeLock(m_lockFd, byte)) return false;
        }
        // Stated first, looked for after: of two opens at once, at least one sees the other.
        return !(Reads() && HasLock(m_lockFd, kDeniesRead)) && !(Writes() && HasLock(m_lockFd, kDeniesWrite)) &&
               !(!Shares(FILE_SHARE_READ) && HasLock(m_lockFd, kReads)) &&
               !(!Shares(FILE_SHARE_WRITE) && HasLock(m_lockFd, kWrites));
    }

    FileKey m_key;
    DWORD m_access;
    DWORD m_share;
    bool m_registered = false;
    int m_lockFd = -1;
};

std::shared_ptr<ShareClaim> ClaimShare(int fd, DWORD access, DWORD share) {
    try {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        auto claim = std::make_shared<ShareClaim>(FileKey{st.st_dev, st.st_ino}, access & (GENERIC_READ | GENERIC_WRITE),
                                                  share);
        if (!claim->Reads() && !claim->Writes()) return claim;
        Claims& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto range = table.byFile.equal_range(claim->m_key);
        for (auto it = range.first; it != range.second; ++it) {
            if (!claim->CompatibleWith(*it->second)) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return nullptr;
            }
        }
        if (!claim->StateAcrossProcesses(fd)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return nullptr;
        }
        table.byFile.emplace(claim->m_key, claim.get());
        claim->m_registered = true;
        return claim;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

bool MayDeleteOpenFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    {
        Claims& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto range = table.byFile.equal_range(FileKey{st.st_dev, st.st_ino});
        for (auto it = range.first; it != range.second; ++it) {
            if (!it->second->Shares(FILE_SHARE_DELETE)) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return false;
            }
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return true;
    const bool denied = HasLock(fd, kDeniesDelete);
    ::close(fd);
    if (denied) SetLastError(ERROR_SHARING_VIOLATION);
    return !denied;
}

}  // namespace winapi
