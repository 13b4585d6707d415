// Read-only file mappings: CreateFileMappingW, MapViewOfFile and UnmapViewOfFile. A view
// lets a reader reach any part of a large file without reading the whole of it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "error_map.h"
#include "file_handles.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// The views handed out and their lengths. Never destroyed: views may be unmapped while
// the process exits.
struct ViewTable {
    std::mutex mutex;
    std::unordered_map<const void*, std::size_t> lengths;
};

ViewTable& Views() {
    static ViewTable& table = *new ViewTable;
    return table;
}

}  // namespace
}  // namespace winapi

using namespace winapi;

WINAPI_EXPORT HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                               DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                               LPCWSTR lpName) {
    if (flProtect != PAGE_READONLY || lpName != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<FileObject> file = FindFile(hFile);
    if (file == nullptr) return nullptr;
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    const auto requested = (static_cast<std::int64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    const std::int64_t size = requested == 0 ? st.st_size : requested;
    // A read-only mapping cannot reach past the file's end, and an empty one maps nothing.
    if (size == 0 || size > st.st_size) {
        SetLastError(size == 0 ? ERROR_FILE_INVALID : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int fd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    try {
        return AddFileObject(std::make_shared<FileObject>(fd, size));
    } catch (...) {
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

WINAPI_EXPORT LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                          DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                          SIZE_T dwNumberOfBytesToMap) {
    std::shared_ptr<FileObject> mapping = FindMapping(hFileMappingObject);
    if (mapping == nullptr) return nullptr;
    const auto offset = (static_cast<std::int64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (dwDesiredAccess != FILE_MAP_READ || offset % page != 0 || offset >= mapping->mappingSize ||
        dwNumberOfBytesToMap > static_cast<SIZE_T>(mapping->mappingSize - offset)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t length = dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap
                                                         : static_cast<std::size_t>(mapping->mappingSize - offset);
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    try {
        ViewTable& views = Views();
        std::lock_guard<std::mutex> lock(views.mutex);
        views.lengths.emplace(view, length);
    } catch (...) {
        ::munmap(view, length);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return view;
}

WINAPI_EXPORT BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    std::size_t length;
    {
        ViewTable& views = Views();
        std::lock_guard<std::mutex> lock(views.mutex);
        auto it = views.lengths.find(lpBaseAddress);
        if (it == views.lengths.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        views.lengths.erase(it);
    }
    ::munmap(const_cast<void*>(lpBaseAddress), length);
    return TRUE;
}
