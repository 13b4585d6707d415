// Per-thread last error and the errno translation table.
#include <cerrno>

#include "error_map.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// Each thread has its own value, so a failure on one thread does not overwrite what another is
// about to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;

struct ErrnoMapping {
    int posix;
    DWORD windows;
};

// Several errno values share one code, so the mapping cannot be reversed: EACCES, EPERM and EISDIR
// all become ERROR_ACCESS_DENIED.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {EIO, ERROR_IO_DEVICE},
    {ENXIO, ERROR_NOT_READY},
};

}  // namespace

// Scans the table in order; a value that is not listed, such as EXDEV, becomes
// ERROR_INVALID_FUNCTION, so an unknown failure is not reported as success.
DWORD ErrorFromErrno(int error) {
    for (const ErrnoMapping& entry : kErrnoTable) {
        if (entry.posix == error) return entry.windows;
    }
    return ERROR_INVALID_FUNCTION;
}

// Call it straight after the failing call, since any library call in between may change errno.
void SetLastErrorFromErrno() { t_lastError = ErrorFromErrno(errno); }

}  // namespace winapi

WINAPI_EXPORT DWORD WINAPI GetLastError(void) { return winapi::t_lastError; }

WINAPI_EXPORT void WINAPI SetLastError(DWORD dwErrCode) { winapi::t_lastError = dwErrCode; }
