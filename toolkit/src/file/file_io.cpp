// Reading and writing files through the platform layer's file functions.
#include "file/file_io.h"

#include <new>

#include "ltkit.h"

namespace ltkit {
namespace {

// Brings a whole input file into memory and writes buffers out through a handle. Read checks the
// size against the limit, then tries to map the file; a mapped file keeps its handle open so that
// StillAsRead can compare sizes later. When mapping fails, the bytes are copied to the heap and
// the handle closes on return. Both transfer loops split their work because one call counts bytes
// in a DWORD.
constexpr DWORD kChunk = 1u << 26;  // largest single ReadFile / WriteFile

}  // namespace

bool FileHandle::Close() {
    if (!valid()) return true;
    const BOOL ok = CloseHandle(handle_);
    // Cleared even when closing failed, so the destructor does not close the same handle again.
    handle_ = nullptr;
    return ok != FALSE;
}

std::int64_t FileSizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return -1;
    return size.QuadPart;
}

FileContent::~FileContent() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
}

bool FileContent::Finish() {
    if (view_ == nullptr) return true;
    const bool wholeView = UnmapViewOfFile(view_) != FALSE;
    view_ = nullptr;
    const std::int64_t size = FileSizeOf(file_.get());
    bool same = wholeView && size >= 0 && static_cast<std::uint64_t>(size) == size_;
    zqfilecache::FileIdentity now;
    if (same && hasIdentity_) same = zqfilecache::IdentityOf(file_.get(), &now) && now == identity_;
    file_.Close();
    return same;
}

bool FileContent::Map(HANDLE file) {
    FileHandle mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) return false;
    // The view stays valid after the mapping handle is closed.
    view_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    return view_ != nullptr;
}

int FileContent::Read(const WCHAR* path) {
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return LTKIT_ERROR_FILE_OPEN;
    hasIdentity_ = zqfilecache::IdentityOf(file.get(), &identity_);
    settled_ = hasIdentity_ && zqfilecache::Settled(identity_);
    const std::int64_t size = FileSizeOf(file.get());
    if (size < 0) return LTKIT_ERROR_FILE_READ;
    if (static_cast<std::uint64_t>(size) > LTKIT_MAX_FILE_BYTES) return LTKIT_ERROR_FILE_TOO_LARGE;
    const auto bytes = static_cast<std::size_t>(size);
    if (bytes > 0 && Map(file.get())) {
        size_ = bytes;
        file_.Reset(file.Release());
        return LTKIT_SUCCESS;
    }
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
    if (!data) return LTKIT_ERROR_NO_MEMORY;
    std::size_t done = 0;
    while (done < bytes) {
        const std::size_t left = bytes - done;
        const DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
        DWORD got = 0;
        if (!ReadFile(file.get(), data.get() + done, want, &got, nullptr) || got == 0) return LTKIT_ERROR_FILE_READ;
        done += got;
    }
    data_ = std::move(data);
    size_ = bytes;
    return LTKIT_SUCCESS;
}

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const DWORD want = size < kChunk ? static_cast<DWORD>(size) : kChunk;
        DWORD written = 0;
        if (!WriteFile(file, p, want, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

}  // namespace ltkit
