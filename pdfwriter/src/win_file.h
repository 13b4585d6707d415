// File access of the writer, through the platform layer: multi-byte paths become UTF-16
// names ('\' is a separator there), handles are owned by scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winapi.h"

namespace zqpdf {

// Multi-byte text (the thread's ANSI code page) to UTF-16; false for null, empty or
// invalid text.
bool ToWide(const char* text, WideString& out);

// An owned file handle.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : m_handle(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle() { Close(); }

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const { return m_handle; }
    HANDLE Release();
    // False when the platform reports an error on closing (written data may be lost).
    bool Close();

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// Reads a whole file of at most `limit` bytes; false when it cannot be opened or read, or
// is larger.
bool ReadWholeFile(const WideString& path, std::uint64_t limit, std::vector<std::uint8_t>& out);

// True when anything stands under the name (or its state cannot be told).
bool NameIsTaken(const WideString& path);

// Creates a new file with exclusive creation under `base` + ".~" + six hexadecimal digits
// (or "zqimgpdf.~" + six digits in the same folder when that name would be too long),
// trying further names while the name is taken. The chosen name goes to `name`.
FileHandle CreateUniqueFileBeside(const WideString& base, WideString& name);

// Writes all bytes; false on any failure.
bool WriteAll(HANDLE handle, const void* data, std::size_t size);

bool DeleteName(const WideString& path);

// Gives the file `from` the name `to`. With `replace` a file standing under `to` is
// replaced in one step; without it the move fails when `to` exists.
bool RenameFile(const WideString& from, const WideString& to, bool replace);

}  // namespace zqpdf
