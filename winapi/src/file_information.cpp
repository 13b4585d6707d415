// GetFileInformationByHandle: the identity and version of an open file, from fstat.
#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include "error_map.h"
#include "file_handles.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kEpochDifference = 11644473600ULL;

// FILETIME counts 100-nanosecond ticks from 1601, so the seconds are shifted to that epoch and
// multiplied by ten million. A negative tv_sec wraps in the unsigned cast and the addition brings
// it back, so -1 becomes 11644473599. Time 0 gives 116444736000000000 ticks.
FILETIME ToFileTime(const struct timespec& time) {
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.tv_sec) + kEpochDifference) * 10000000ULL +
                                static_cast<std::uint64_t>(time.tv_nsec) / 100;
    // The narrowing cast keeps the low 32 bits: for time 0 the halves are 0xD53E8000 and
    // 0x019DB1DE.
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace
}  // namespace winapi

using namespace winapi;

WINAPI_EXPORT BOOL WINAPI GetFileInformationByHandle(HANDLE hFile,
                                                     LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    // The shared pointer keeps the file object alive until return. A failed lookup has set the
    // last error already.
    std::shared_ptr<FileObject> file = FindFile(hFile);
    if (file == nullptr) return FALSE;
    if (lpFileInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    BY_HANDLE_FILE_INFORMATION& info = *lpFileInformation;
    // Clearing the whole structure first leaves no stale caller data in it; on the failures above
    // it is untouched.
    info = BY_HANDLE_FILE_INFORMATION{};
    info.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    info.ftCreationTime = ToFileTime(st.st_ctim);
    info.ftLastAccessTime = ToFileTime(st.st_atim);
    info.ftLastWriteTime = ToFileTime(st.st_mtim);
    // The device number folded into the volume's 32 bits.
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    // A device number below 2^32 comes through unchanged, as its upper half is zero.
    info.dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info.nFileSizeLow = static_cast<DWORD>(size);
    info.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    const auto index = static_cast<std::uint64_t>(st.st_ino);
    info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info.nFileIndexLow = static_cast<DWORD>(index);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
