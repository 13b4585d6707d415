#include "share_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "never_destroyed.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// The lock bytes, one per fact a handle can state about itself. A handle holds a shared
// lock on each byte that is true of it, and looks for shared locks of others on the bytes
// that would conflict with it. Bytes go as a mask, runs of neighbours in one call.
constexpr off_t kLockBase = 0x7FFFFFFF00000000LL;
enum LockByte : unsigned { kReads = 1u << 0, kWrites = 1u << 1, kDeniesRead = 1u << 2, kDeniesWrite = 1u << 3,
                           kDeniesDelete = 1u << 4 };
constexpr int kLockBytes = 5;

using FileKey = std::pair<dev_t, ino_t>;

struct Claims {
    std::mutex mutex;
    std::multimap<FileKey, const ShareClaim*> byFile;
};

Claims& Table() {
    static NeverDestroyed<Claims> table;
    return table.Get();
}

// Calls `lock` with a record for each run of neighbouring bytes of the mask; false as soon
// as one call is.
template <typename Lock>
bool ForEachRun(unsigned bytes, short type, Lock lock) {
    for (int first = 0; first < kLockBytes; ++first) {
        if ((bytes & (1u << first)) == 0) continue;
        int last = first;
        while (last + 1 < kLockBytes && (bytes & (1u << (last + 1))) != 0) ++last;
        struct flock record {};
        record.l_type = type;
        record.l_whence = SEEK_SET;
        record.l_start = kLockBase + first;
        record.l_len = last - first + 1;
        if (!lock(record)) return false;
        first = last;
    }
    return true;
}

// Whether another open file holds a shared lock on any byte of the mask. A file system
// without these locks holds none.
bool HasLock(int fd, unsigned bytes) {
    return !ForEachRun(bytes, F_WRLCK, [fd](struct flock& record) {
        return ::fcntl(fd, F_OFD_GETLK, &record) != 0 || record.l_type == F_UNLCK;
    });
}

bool TakeLocks(int fd, unsigned bytes) {
    return ForEachRun(bytes, F_RDLCK, [fd](struct flock& record) { return ::fcntl(fd, F_OFD_SETLK, &record) == 0; });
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
        if (m_ownsLockFd) ::close(m_lockFd);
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

    // States this claim to other processes through an open file of its own (the locks go
    // with that open file: the handle's, when it reads, else one opened for reading) and
    // looks for theirs; false on a conflict. A file the process cannot read states nothing.
    bool StateAcrossProcesses(int fd) {
        if (Reads()) {
            m_lockFd = fd;
        } else {
            m_lockFd = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            m_ownsLockFd = m_lockFd >= 0;
        }
        if (m_lockFd < 0) return true;
        const unsigned facts = (Reads() ? kReads : 0u) | (Writes() ? kWrites : 0u) |
                               (Shares(FILE_SHARE_READ) ? 0u : kDeniesRead) |
                               (Shares(FILE_SHARE_WRITE) ? 0u : kDeniesWrite) |
                               (Shares(FILE_SHARE_DELETE) ? 0u : kDeniesDelete);
        const unsigned conflicts = (Reads() ? kDeniesRead : 0u) | (Writes() ? kDeniesWrite : 0u) |
                                   (Shares(FILE_SHARE_READ) ? 0u : kReads) |
                                   (Shares(FILE_SHARE_WRITE) ? 0u : kWrites);
        // Stated first, looked for after: of two opens at once, at least one sees the other.
        // Shared locks never conflict with shared locks, so a refused one means a file
        // system without them: the claim then holds in the process only.
        if (!TakeLocks(m_lockFd, facts)) return true;
        return !HasLock(m_lockFd, conflicts);
    }

    FileKey m_key;
    DWORD m_access;
    DWORD m_share;
    bool m_registered = false;
    int m_lockFd = -1;
    bool m_ownsLockFd = false;
};

std::shared_ptr<ShareClaim> ClaimShare(int fd, const struct stat& st, DWORD access, DWORD share) {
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
