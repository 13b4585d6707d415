// Files through the platform layer: a scope-bound handle, reading a whole input into
// memory (size-checked) and writing through a handle.
#pragma once

#include <cstdint>
#include <memory>

#include "file/codec.h"
#include "winapi.h"

namespace ltkit {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : handle_(h) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Takes ownership of another handle, closing the one held.
    void Reset(HANDLE h) {
        Close();
        handle_ = h;
    }
    HANDLE Release() {
        HANDLE h = handle_;
        handle_ = nullptr;
        return h;
    }
    bool Close();

private:
    HANDLE handle_ = nullptr;
};

// A whole input file as memory: a read-only view of the file, so that a codec touches only
// the parts it decodes (one page of a long multi-page file costs that page, not the file);
// read into memory where the file cannot be mapped. The file stays open, shared for
// reading only, while the view lives; a file cut short by another process shows zeros past
// its new end (the platform sees to that, and its unmapping tells), and a file written over
// shows a mixture, which Finish tells.
class FileContent {
public:
    FileContent() = default;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;
    ~FileContent();

    ByteSpan span() const {
        return ByteSpan{view_ != nullptr ? view_ : data_.get(), size_, settled_ ? &identity_ : nullptr};
    }
    std::size_t size() const { return size_; }
    // Reads the file: LTKIT_ERROR_FILE_OPEN when it cannot be opened, LTKIT_ERROR_FILE_TOO_LARGE past
    // LTKIT_MAX_FILE_BYTES, LTKIT_ERROR_FILE_READ on a failed or short read, LTKIT_ERROR_NO_MEMORY.
    int Read(const WCHAR* path);
    // Ends the view (the span is empty afterwards; the size stays). False when the view lost
    // a page (the file was cut short under it) or the file is no longer the one it was
    // (size, last write or change time changed): what was seen of it may be zeros or another
    // file's bytes, and whatever was made from it is to be refused.
    bool Finish();

private:
    bool Map(HANDLE file);

    FileHandle file_;  // held for the life of the view

    std::unique_ptr<std::uint8_t[]> data_;
    const std::uint8_t* view_ = nullptr;
    std::size_t size_ = 0;
    zqfilecache::FileIdentity identity_;
    bool hasIdentity_ = false;
    bool settled_ = false;  // facts about this version may be kept under its identity
};

// Writes all bytes; false on failure.
bool WriteAll(HANDLE file, const void* data, std::size_t size);

// The size of an open file, or -1.
std::int64_t FileSizeOf(HANDLE file);

}  // namespace ltkit
