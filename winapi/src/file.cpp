// File handles: CreateFileW, ReadFile, WriteFile, SetFilePointerEx, GetFileSizeEx,
// GetFileInformationByHandle(Ex), CloseHandle, MoveFileExW and DeleteFileW on POSIX
// descriptors, and the system time that file times are told in.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <climits>

#include "error_map.h"
#include "export_guard.h"
#include "file_handles.h"
#include "handle_table.h"
#include "native_path.h"
#include "never_destroyed.h"
#include "share_modes.h"
#include "unique_fd.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// One table, built on first use, holds both files and mappings, so CloseHandle serves either kind;
// FindFile and FindMapping tell them apart with IsMapping.
HandleTable<FileObject>& Files() {
    static NeverDestroyed<HandleTable<FileObject>> table(kFileHandleTag);
    return table.Get();
}

// ENOENT means a missing file when the folder exists, otherwise a missing path.
DWORD MissingFileError(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    // For "/data/a.bin" the slash is at 5 and the folder is "/data". A slash at 0 needs its own
    // case, because substr(0, 0) would give an empty name instead of the root.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// Takes the errno value as an argument because the stat inside MissingFileError may overwrite
// errno. Only ENOENT needs the path; other values go through the table.
void SetErrorForPath(const std::string& path, int error) {
    SetLastError(error == ENOENT ? MissingFileError(path) : ErrorFromErrno(error));
}

// Both bits have to be tested before either alone: O_RDWR is a value of its own, not O_RDONLY
// combined with O_WRONLY. With neither bit set the file is opened for reading.
int OpenFlags(DWORD access) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    if (read && write) return O_RDWR;
    if (write) return O_WRONLY;
    return O_RDONLY;
}

}  // namespace

// Returns a descriptor the caller must close, or -1 with errno set. A name that does not exist
// passes the first check, so that open itself can create it or report ENOENT.
int OpenRegularFile(const std::string& path, int flags, mode_t mode, struct stat* status) {
    // A name that is there but no regular file is refused unopened: opening a device can
    // act on it, and truncating one must never happen.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EACCES;
        return -1;
    }
    int fd;
    do {
        // O_TRUNC is masked out because the file's type is confirmed only after opening;
        // CreateFileW truncates later with ftruncate. O_NONBLOCK keeps the open from hanging if a
        // FIFO has taken the name since the stat.
        fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // The name may have changed since: the open file itself decides.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    // This status comes from the open descriptor, not from the earlier lookup by name, so it
    // describes the very file the caller now holds.
    if (status != nullptr) *status = st;
    return fd;
}

// Looks at the name itself without following a link. A failed lstat counts as replaceable, which
// leaves the rename or unlink that follows to report the real error, such as ENOENT for a missing
// file.
bool IsReplaceableName(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return true;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

FileObject::~FileObject() {
    // Runs when the last shared_ptr goes, which may be later than CloseHandle if another thread is
    // still inside a call on this file.
    if (fd >= 0) ::close(fd);
}

HANDLE AddFileObject(std::shared_ptr<FileObject> object) { return Files().Add(std::move(object)); }

// The returned shared_ptr keeps the object and its descriptor alive for the whole call, even if
// the handle is closed meanwhile. A mapping handle is refused just like an unknown one.
std::shared_ptr<FileObject> FindFile(HANDLE handle) {
    std::shared_ptr<FileObject> file = Files().Find(handle);
    if (file == nullptr || file->IsMapping()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return file;
}

// The counterpart of FindFile: here a plain file handle is the one refused with
// ERROR_INVALID_HANDLE.
std::shared_ptr<FileObject> FindMapping(HANDLE handle) {
    std::shared_ptr<FileObject> mapping = Files().Find(handle);
    if (mapping == nullptr || !mapping->IsMapping()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return mapping;
}

}  // namespace winapi

using namespace winapi;

WINAPI_EXPORT HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                        LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                        DWORD dwFlagsAndAttributes, HANDLE) {
    return GuardExport<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        std::string path;
        if (!ToNativePath(lpFileName, path)) return INVALID_HANDLE_VALUE;
        // No access at all on an existing file: a handle that only names it.
        const bool nameOnly = (dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE)) == 0 &&
                              dwCreationDisposition == OPEN_EXISTING;
        // O_PATH gives a descriptor that fstat accepts but read and write refuse with EBADF, and
        // opening it needs no read permission on the file.
        const int access = nameOnly ? O_PATH : OpenFlags(dwDesiredAccess);
        // A temporary file is the user's alone; others get the umask's say.
        const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_TEMPORARY) ? 0600
                            : (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444
                                                                               : 0666;
        bool existed = false;
        // An existing file is truncated only once the share modes allow this handle.
        bool truncate = false;
        struct stat st;
        int fd = -1;
        switch (dwCreationDisposition) {
            case CREATE_NEW:
                // O_EXCL makes the existence check and the creation one step, so two callers
                // cannot both create the file. An existing regular file fails with EEXIST,
                // reported as ERROR_FILE_EXISTS.
                fd = OpenRegularFile(path, access | O_CREAT | O_EXCL | O_NOFOLLOW, mode, &st);
                break;
            case OPEN_EXISTING:
                fd = OpenRegularFile(path, access, 0, &st);
                break;
            case TRUNCATE_EXISTING:
                // The later ftruncate needs a descriptor open for writing, so a request without
                // GENERIC_WRITE is turned down before anything is opened.
                if ((dwDesiredAccess & GENERIC_WRITE) == 0) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return INVALID_HANDLE_VALUE;
                }
                fd = OpenRegularFile(path, access, 0, &st);
                truncate = true;
                break;
            case CREATE_ALWAYS:
            case OPEN_ALWAYS: {
                // Tell an existing file from a new one, as the caller learns from the last error.
                for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
                    fd = OpenRegularFile(path, access, 0, &st);
                    if (fd >= 0) {
                        existed = true;
                        // Only CREATE_ALWAYS empties a file that was already there; OPEN_ALWAYS
                        // keeps its content. Both report it through `existed`.
                        truncate = dwCreationDisposition == CREATE_ALWAYS;
                        break;
                    }
                    // Only a missing name leads on to creation; an error such as EACCES is final
                    // and is reported after the switch.
                    if (errno != ENOENT) break;
                    fd = OpenRegularFile(path, access | O_CREAT | O_EXCL | O_NOFOLLOW, mode, &st);
                    // EEXIST means the name appeared between the two opens, so the next pass tries
                    // to open it. A link whose target is missing gives ENOENT and then EEXIST on
                    // every pass; the limit of eight attempts ends that loop.
                    if (fd < 0 && errno != EEXIST) break;
                }
                break;
            }
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
        }
        if (fd < 0) {
            SetErrorForPath(path, errno);
            return INVALID_HANDLE_VALUE;
        }
        // Owns the descriptor through the early returns below, and also if an allocation throws
        // before the file object exists.
        UniqueFd descriptor(fd);
        // A name-only handle claims no access. When the claim is refused, the function returns
        // before the truncation, so the existing content stays as it was.
        std::shared_ptr<ShareClaim> claim = ClaimShare(fd, st, nameOnly ? 0 : dwDesiredAccess, dwShareMode);
        if (claim == nullptr) return INVALID_HANDLE_VALUE;
        if (truncate && ::ftruncate(fd, 0) != 0) {
            SetErrorForPath(path, errno);
            return INVALID_HANDLE_VALUE;
        }
        auto file = std::make_shared<FileObject>(fd, -1, std::move(claim));
        // Released only after make_shared has succeeded: any earlier and a failed allocation would
        // leak the descriptor, any later and it could be closed twice.
        descriptor.Release();  // the file object closes it now
        HANDLE handle = Files().Add(std::move(file));
        // Set last, so that no earlier step overwrites it. The last error carries meaning on
        // success too: opening an existing file with OPEN_ALWAYS returns a valid handle and
        // ERROR_ALREADY_EXISTS.
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    });
}

WINAPI_EXPORT BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                   LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
    // Cleared before any check, so a caller that ignores the result does not read a stale count.
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    std::shared_ptr<FileObject> file = FindFile(hFile);
    if (file == nullptr) return FALSE;
    if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* out = static_cast<unsigned char*>(lpBuffer);
    DWORD done = 0;
    // Repeats because one read may return less than asked. Asking for 10 bytes of a 4-byte file
    // reads 4, then 0, and ends with TRUE and a count of 4; at the end of the file the result is
    // TRUE with 0.
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = ::read(file->fd, out + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            // Bytes read before the error are still counted, since they are already in the buffer
            // and the file position has moved past them.
            if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

WINAPI_EXPORT BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                    LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED) {
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    std::shared_ptr<FileObject> file = FindFile(hFile);
    if (file == nullptr) return FALSE;
    // A null buffer is accepted for a length of zero; the loop below then does not run and the
    // call succeeds.
    if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* in = static_cast<const unsigned char*>(lpBuffer);
    DWORD done = 0;
    // A short write is continued from where it stopped: if 3 of 10 bytes are taken, the next call
    // starts at in + 3 with 7 left. A signal before any byte is written just repeats the call.
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(file->fd, in + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            // Reports how much reached the file before the failure, for instance when the disk
            // fills up halfway.
            if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

WINAPI_EXPORT BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                           PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) {
    std::shared_ptr<FileObject> file = FindFile(hFile);
    if (file == nullptr) return FALSE;
    int whence;
    switch (dwMoveMethod) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    const off_t position = ::lseek(file->fd, static_cast<off_t>(liDistanceToMove.QuadPart), whence);
    if (position < 0) {
        // The whence value is already checked, so EINVAL points to the target offset, such as
        // moving by -20 from position 10. The file position is unchanged then.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
        return FALSE;
    }
    // Moving past the end is allowed and does not grow the file; only a later write there does.
    if (lpNewFilePointer != nullptr) lpNewFilePointer->QuadPart = position;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace winapi {
namespace {

// The status of a handle's file, for a query that answers into `out`; false with the last
// error set.
bool StatOfHandle(HANDLE handle, const void* out, struct stat& st) {
    std::shared_ptr<FileObject> file = FindFile(handle);
    if (file == nullptr) return false;
    // `out` is only tested for null, never written. The handle is checked first, so a bad handle
    // together with a null pointer gives ERROR_INVALID_HANDLE.
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::fstat(file->fd, &st) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

}  // namespace
}  // namespace winapi

WINAPI_EXPORT BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    struct stat st;
    if (!StatOfHandle(hFile, lpFileSize, st)) return FALSE;
    lpFileSize->QuadPart = st.st_size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace winapi {
namespace {

// A time of the system as 100 ns ticks since 1601.
FILETIME ToFileTime(const struct timespec& time) {
    constexpr std::uint64_t kEpochDifference = 116444736000000000ull;
    // One second and 500 ns after the start of 1970 gives 116444736000000000 + 10000000 + 5. A
    // negative tv_sec wraps in the unsigned arithmetic and the sum wraps back, so times between
    // 1601 and 1970 come out right.
    const std::uint64_t ticks = kEpochDifference + static_cast<std::uint64_t>(time.tv_sec) * 10000000ull +
                                static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace
}  // namespace winapi

WINAPI_EXPORT BOOL WINAPI GetFileInformationByHandle(HANDLE hFile,
                                                     LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    struct stat st;
    if (!StatOfHandle(hFile, lpFileInformation, st)) return FALSE;
    BY_HANDLE_FILE_INFORMATION info{};
    // Read-only means that no one has a write bit: 0444 & 0222 is 0, while 0644 & 0222 leaves 0200
    // and counts as normal.
    info.dwFileAttributes = (st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    info.ftCreationTime = ToFileTime(st.st_ctim);
    info.ftLastAccessTime = ToFileTime(st.st_atim);
    info.ftLastWriteTime = ToFileTime(st.st_mtim);
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    // Folds the 64-bit device number into 32 bits by XOR of its halves: 0x100000002 becomes 3.
    // Different devices can therefore share a serial number.
    info.dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    // The size is split into halves: 5 GiB is 0x140000000, so the high part is 1 and the low part
    // 0x40000000. The inode number below is split in the same way.
    info.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
    info.nFileSizeLow = static_cast<DWORD>(st.st_size);
    info.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    info.nFileIndexHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_ino) >> 32);
    info.nFileIndexLow = static_cast<DWORD>(st.st_ino);
    *lpFileInformation = info;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

WINAPI_EXPORT BOOL WINAPI GetFileInformationByHandleEx(HANDLE hFile,
                                                       FILE_INFO_BY_HANDLE_CLASS FileInformationClass,
                                                       LPVOID lpFileInformation, DWORD dwBufferSize) {
    if (FileInformationClass != FileBasicInfo || dwBufferSize < sizeof(FILE_BASIC_INFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (!StatOfHandle(hFile, lpFileInformation, st)) return FALSE;
    const auto ticks = [](const struct timespec& time) {
        const FILETIME t = ToFileTime(time);
        LARGE_INTEGER value;
        value.QuadPart = static_cast<LONGLONG>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
        return value;
    };
    FILE_BASIC_INFO info{};
    info.CreationTime = ticks(st.st_ctim);
    info.LastAccessTime = ticks(st.st_atim);
    info.LastWriteTime = ticks(st.st_mtim);
    info.ChangeTime = ticks(st.st_ctim);
    info.FileAttributes = (st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    *static_cast<FILE_BASIC_INFO*>(lpFileInformation) = info;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

WINAPI_EXPORT void WINAPI GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    *lpSystemTimeAsFileTime = winapi::ToFileTime(now);
}

WINAPI_EXPORT BOOL WINAPI CloseHandle(HANDLE hObject) {
    // Removing the entry makes the handle invalid for later lookups; the descriptor itself closes
    // once the last user of the object lets go. The last error is left alone on success.
    if (Files().Remove(hObject) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

namespace winapi {
namespace {

// Flushes a file or folder to disk; false when it cannot be opened or synced.
bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // fsync works on the file, not on this descriptor alone, so data written through other handles
    // is flushed too.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder.
std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace
}  // namespace winapi

WINAPI_EXPORT BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                      DWORD dwFlags) {
    return GuardExport<BOOL>(FALSE, [&]() -> BOOL {
        std::string from;
        std::string to;
        if (!ToNativePath(lpExistingFileName, from) || !ToNativePath(lpNewFileName, to)) return FALSE;
        // Other flags are rejected rather than ignored, so a caller does not get a plain rename
        // when it asked for something else.
        if ((dwFlags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Only files are moved, and only a file (or a link) is replaced: never a folder,
        // device, FIFO or socket under either name.
        struct stat source;
        // lstat, not stat: a link is moved as a link, and its target stays where it is.
        if (::lstat(from.c_str(), &source) != 0) {
            SetErrorForPath(from, errno);
            return FALSE;
        }
        // The target is checked even without MOVEFILE_REPLACE_EXISTING, so an existing folder
        // there gives ERROR_ACCESS_DENIED, not ERROR_ALREADY_EXISTS.
        if (!(S_ISREG(source.st_mode) || S_ISLNK(source.st_mode)) || !IsReplaceableName(to)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Both names lose their file: neither may be held open without FILE_SHARE_DELETE.
        if (!MayDeleteOpenFile(from) || ((dwFlags & MOVEFILE_REPLACE_EXISTING) && !MayDeleteOpenFile(to))) {
            return FALSE;
        }
        const bool writeThrough = (dwFlags & MOVEFILE_WRITE_THROUGH) != 0;
        // The data is flushed before the rename, so that after a crash the new name does not stand
        // for content that never reached the disk. Links are skipped, because opening one would
        // follow it.
        if (writeThrough && S_ISREG(source.st_mode) && !SyncPath(from, O_RDONLY)) {
            SetErrorForPath(from, errno);
            return FALSE;
        }
        // Made before the move: once the file has moved, nothing may fail for memory and
        // report a move that happened as one that did not.
        const std::string newFolder = writeThrough ? FolderOfPath(to) : std::string();
        int moved;
        if (dwFlags & MOVEFILE_REPLACE_EXISTING) {
            // rename swaps the target in one step: others see either the old file or the new one
            // under that name, never a gap.
            moved = ::rename(from.c_str(), to.c_str());
        } else {
            moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
            if (moved != 0 && errno == EINVAL) {
                // A file system without the no-replace rename: a second name, then the first goes.
                moved = ::link(from.c_str(), to.c_str());
                if (moved == 0) ::unlink(from.c_str());
            }
        }
        if (moved != 0) {
            // EEXIST is singled out because the table would turn it into ERROR_FILE_EXISTS, while
            // a move reports ERROR_ALREADY_EXISTS.
            SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
            return FALSE;
        }
        // Flushes the folder entry that holds the new name. The result is ignored, because the
        // move has already happened and returning FALSE would deny it.
        if (writeThrough) SyncPath(newFolder, O_RDONLY | O_DIRECTORY);
        return TRUE;
    });
}

WINAPI_EXPORT BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    return GuardExport<BOOL>(FALSE, [&]() -> BOOL {
        std::string path;
        if (!ToNativePath(lpFileName, path)) return FALSE;
        // Refuses folders, devices, FIFOs and sockets. A missing name passes and fails in unlink,
        // where SetErrorForPath tells a missing file from a missing folder.
        if (!IsReplaceableName(path)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!MayDeleteOpenFile(path)) return FALSE;
        // unlink removes the name, and a link rather than its target; handles still open on the
        // file keep working until they are closed.
        if (::unlink(path.c_str()) != 0) {
            SetErrorForPath(path, errno);
            return FALSE;
        }
        return TRUE;
    });
}
