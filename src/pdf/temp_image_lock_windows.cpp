// The temporary-image lock on Windows: an exclusive byte-range lock (LockFileEx) on the lock
// file, taken through a handle of its own and retried until the deadline.
#include "pdf/temp_image_lock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "pdf/path_buffer.h"
#include "winapi.h"

namespace zq {
namespace {

constexpr WCHAR kLockName[] = WIDE("ZqTemplateFile.lock");

// Locks one byte at offset 0, the offset coming from the zeroed OVERLAPPED. Windows allows a range
// past the end of a file, so the lock file can stay empty.
bool TryLock(HANDLE file) {
    OVERLAPPED whole = {};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole) != FALSE;
}

}  // namespace

TempImageLock::TempImageLock() {
    PathBuffer path;
    if (!path.AssignTempFolder()) return;
    path.Append(kLockName, static_cast<std::int32_t>(sizeof kLockName / sizeof(WCHAR) - 1));
    // Full sharing lets several owners have the file open together, so that contention shows in
    // TryLock, where it is retried, and not as a failed open, which gives up at once.
    HANDLE file = CreateFileW(path.Data(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    auto pause = std::chrono::milliseconds(1);
    while (!TryLock(file)) {
        // GetLastError must directly follow the failed TryLock, before another call can change it.
        if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline) {
            CloseHandle(file);
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    // Stored once the lock is won, so the earlier returns leave Held() false and the destructor
    // idle.
    m_lockFile = static_cast<long long>(reinterpret_cast<std::intptr_t>(file));
}

TempImageLock::~TempImageLock() {
    if (!Held()) return;
    HANDLE file = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(m_lockFile));
    OVERLAPPED whole = {};
    // UnlockFileEx needs the same range that TryLock locked: one byte at offset 0.
    UnlockFileEx(file, 0, 1, 0, &whole);
    CloseHandle(file);
}

}  // namespace zq
