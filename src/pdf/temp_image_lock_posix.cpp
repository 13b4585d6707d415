// The temporary-image lock on POSIX: flock on the lock file, retried until the deadline.
#include "pdf/temp_image_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "pdf/path_buffer.h"
#include "winapi.h"

namespace zq {
namespace {

constexpr WCHAR kLockName[] = WIDE("ZqTemplateFile.lock");

// The lock file's name as the system takes it: UTF-8 with '/' separators. Empty when no
// temporary folder can be had: the lock is then not held, never made in the current
// directory.
std::string LockFilePath() {
    PathBuffer path;
    if (!path.AssignTempFolder()) return std::string();
    path.Append(kLockName, static_cast<std::int32_t>(sizeof kLockName / sizeof(WCHAR) - 1));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.Data(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return std::string();
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.Data(), -1, &narrow[0], bytes, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(bytes - 1));
    for (char& c : narrow) {
        if (c == '\\') c = '/';
    }
    return narrow;
}

}  // namespace

TempImageLock::TempImageLock() {
    const std::string path = LockFilePath();
    if (path.empty()) return;
    int fd;
    do {
        // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which could
        // hold the lock beyond its owner. O_NOFOLLOW refuses a symbolic link in the file's place.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another holder or a signal is worth a retry; other errors end the wait at once. The
        // deadline is tested after a failed try, so a free lock is taken without any wait.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16 and then 20 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    m_lockFile = fd;
}

// The lock file stays on disk: removing it would let a waiter lock the old file while a newcomer
// locks a new one of the same name.
TempImageLock::~TempImageLock() {
    if (!Held()) return;
    const int fd = static_cast<int>(m_lockFile);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace zq
