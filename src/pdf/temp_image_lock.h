// The lock under which a PDF page image is extracted to its fixed-name temporary file and
// loaded from it. Every thread and process of the user extracts to the same file, so two
// loads at once could each read the other's page; holding this lock from the extraction
// until the toolkit has read the file keeps them apart. It is a lock file in the user's
// temporary folder, locked exclusively through its own open file (so threads of one
// process exclude each other as processes do) and released when the owner goes out of
// scope or the process ends. The wait is bounded, so that a stopped process holding the
// lock fails the other loads instead of blocking them for ever.
#pragma once

namespace zq {

class TempImageLock {
public:
    // Seconds a load waits for the lock before it fails.
    static constexpr int kWaitSeconds = 10;

    // Waits until the lock is held or kWaitSeconds have passed. Not held (the load fails)
    // when the wait ran out or the lock file cannot be opened.
    TempImageLock();
    ~TempImageLock();
    TempImageLock(const TempImageLock&) = delete;
    TempImageLock& operator=(const TempImageLock&) = delete;

    bool Held() const { return m_lockFile != kNoLockFile; }

private:
    // The open lock file: a descriptor on POSIX, a handle on Windows.
    static constexpr long long kNoLockFile = -1;
    long long m_lockFile = kNoLockFile;
};

}  // namespace zq
