/*
 * Runs synchronous file operations on one handle and turns platform failures into return values
 * plus a stored code. The public open calls go through Open, which refuses an object that is
 * already open. The whole-file operations open, transfer and close by themselves, so they need a
 * closed object on entry and leave it closed again. A success does not reset the stored code, so
 * it has a meaning only right after a failure.
 */
#include "pdf/file_rw.h"

namespace zq {

CFileRW::~CFileRW() { Close(); }

bool CFileRW::Open(const WCHAR* path, DWORD access, DWORD share, DWORD disposition,
                   DWORD attributes) {
    if (path == nullptr || path[0] == 0) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    // Replacing the handle here would leak the old one, so the caller has to close first.
    if (IsOpen()) {
        m_lastError = ERROR_INVALID_ACCESS;
        return false;
    }
    // The result goes to a local first, so m_handle changes only once the open has succeeded.
    HANDLE handle =
        CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_lastError = GetLastError();
        return false;
    }
    m_handle = handle;
    return true;
}

bool CFileRW::OpenRead(const WCHAR* path) {
    return Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

bool CFileRW::OpenCreate(const WCHAR* path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                CREATE_ALWAYS);
}

void CFileRW::Close() {
    // Repeated calls do nothing, so the destructor can follow an explicit Close.
    if (!IsOpen()) return;
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

DWORD CFileRW::Read(void* buffer, DWORD count) {
    if (buffer == nullptr || count == 0) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    if (!IsOpen()) {
        m_lastError = ERROR_INVALID_ACCESS;
        return 0;
    }
    DWORD done = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so a 0 from here does not by itself
    // mean that m_lastError was set.
    if (!ReadFile(m_handle, buffer, count, &done, nullptr)) m_lastError = GetLastError();
    return done;
}

DWORD CFileRW::Write(const void* data, DWORD count) {
    if (data == nullptr || count == 0) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    if (!IsOpen()) {
        m_lastError = ERROR_INVALID_ACCESS;
        return 0;
    }
    // The count can be smaller than requested, so callers that need all the data compare it, as
    // WriteAllFromStart does.
    DWORD done = 0;
    if (!WriteFile(m_handle, data, count, &done, nullptr)) m_lastError = GetLastError();
    return done;
}

bool CFileRW::Seek(std::uint64_t position) {
    if (!IsOpen()) {
        m_lastError = ERROR_INVALID_ACCESS;
        return false;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(m_handle, distance, nullptr, FILE_BEGIN)) {
        m_lastError = GetLastError();
        return false;
    }
    return true;
}

// An empty file gives 0 as well, just like a failure; ReadWholeFile rejects both.
std::int64_t CFileRW::GetSize() {
    if (!IsOpen()) {
        m_lastError = ERROR_INVALID_ACCESS;
        return 0;
    }
    LARGE_INTEGER size;
    size.QuadPart = 0;
    if (!GetFileSizeEx(m_handle, &size)) {
        m_lastError = GetLastError();
        return 0;
    }
    return size.QuadPart;
}

bool CFileRW::ReadWholeFile(const WCHAR* path, void* buffer, DWORD capacity) {
    if (path == nullptr || path[0] == 0 || buffer == nullptr || capacity == 0) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (!OpenRead(path)) return false;
    bool ok = false;
    const std::int64_t size = GetSize();
    if (size > 0) {
        // A file exactly as large as the buffer is accepted: 8 bytes fit a capacity of 8, 9 do
        // not. An empty file skips this block and returns false without a new error code.
        if (size >= (std::int64_t{1} << 32) || size > static_cast<std::int64_t>(capacity)) {
            m_lastError = ERROR_NOT_ENOUGH_MEMORY;
        } else {
            // The whole capacity is asked for: a larger buffer reads up to the end.
            ok = Read(buffer, capacity) != 0;
        }
    }
    Close();
    return ok;
}

bool CFileRW::WriteWholeFile(const WCHAR* path, const void* data, DWORD count) {
    if (path == nullptr || path[0] == 0 || data == nullptr || count == 0) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    // The truncation happens at the open, so earlier content is lost even when the write then
    // fails.
    if (!OpenCreate(path)) return false;
    return WriteAllFromStart(data, count);
}

bool CFileRW::WriteNewTempFile(const WCHAR* path, const void* data, DWORD count) {
    if (path == nullptr || path[0] == 0 || data == nullptr || count == 0) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    // A missing file is the normal case on first use; any other failure to delete stops the
    // operation before a new file is made.
    if (!DeleteFileW(path) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        m_lastError = GetLastError();
        return false;
    }
    // CREATE_NEW fails if the name has reappeared since the deletion, instead of opening what
    // stands there.
    if (!Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW,
              FILE_ATTRIBUTE_TEMPORARY)) {
        return false;
    }
    return WriteAllFromStart(data, count);
}

bool CFileRW::WriteAllFromStart(const void* data, DWORD count) {
    // A short write (a full disk) leaves a cut file that must not pass for a whole one.
    const bool ok = Seek(0) && Write(data, count) == count;
    // Closing on success and failure alike lets the same object be opened again afterwards.
    Close();
    return ok;
}

}  // namespace zq
