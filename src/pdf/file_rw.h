// CFileRW: one platform file handle with synchronous reads, writes, seeks and size queries.
// File-system failures are not raised: an operation returns false or 0 and keeps the
// platform's error code in m_lastError, which only ever changes on failures.
#pragma once

#include <cstdint>

#include "pdf/obj_base.h"
#include "winapi.h"

namespace zq {

class CFileRW : public CObjBase {
public:
    CFileRW() = default;
    virtual ~CFileRW();
    CFileRW(const CFileRW&) = delete;
    CFileRW& operator=(const CFileRW&) = delete;

    // Read access, shared for reading, existing files only.
    bool OpenRead(const WCHAR* path);
    // Read and write access, shared for both; an existing file is truncated.
    bool OpenCreate(const WCHAR* path);
    void Close();

    // One synchronous call each; the count the system reported.
    DWORD Read(void* buffer, DWORD count);
    DWORD Write(const void* data, DWORD count);
    // Absolute position from the start of the file.
    bool Seek(std::uint64_t position);
    // 0 after any failure.
    std::int64_t GetSize();

    // The whole file into a buffer of the given capacity; false when the file is empty or
    // does not fit (error 8).
    bool ReadWholeFile(const WCHAR* path, void* buffer, DWORD capacity);
    // Creates or truncates the file and writes every byte of the data; a write that does
    // not write all of them fails.
    bool WriteWholeFile(const WCHAR* path, const void* data, DWORD count);
    // The same for a temporary file: an earlier file of the name is deleted and the file
    // made afresh (exclusive creation, never through a link, readable by the user alone).
    bool WriteNewTempFile(const WCHAR* path, const void* data, DWORD count);

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return m_handle; }
    DWORD LastError() const { return m_lastError; }
    // For the reader, which records its own argument and state failures here.
    void StoreError(DWORD error) { m_lastError = error; }

private:
    bool Open(const WCHAR* path, DWORD access, DWORD share, DWORD disposition,
              DWORD attributes = FILE_ATTRIBUTE_NORMAL);
    bool WriteAllFromStart(const void* data, DWORD count);

    DWORD m_lastError = 0;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

}  // namespace zq
