/*
 * Turns a packed DIB in memory into a file on disk, as a 14-byte file header followed by the DIB
 * bytes unchanged. WriteBmpFile builds that header, opens the target and sends both parts through
 * WriteAll, while FileHandle owns the handle across the early returns. A failed write closes the
 * file and then deletes it.
 */
#include "bmp_file.h"

#include <cstring>

#include "dib_layout.h"
#include "winapi.h"

namespace fcnv {

namespace {

// Owns an open file handle.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    bool Close() {
        if (!Valid()) return true;
        // The handle is marked invalid even when closing fails, so the destructor does not close
        // it a second time.
        const bool closed = CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count, so a larger buffer goes out in pieces of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
        DWORD written = 0;
        // A successful call that wrote nothing counts as a failure, since size would never shrink
        // and the loop would not end.
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

bool WriteBmpFile(const WideString& path, const std::vector<std::uint8_t>& dib, std::string& problem) {
    // bfSize has 32 bits and includes the 14-byte header, so the DIB may hold at most 4294967281
    // bytes.
    if (dib.size() > 0xFFFFFFFFu - sizeof(BITMAPFILEHEADER)) {
        problem = "the bitmap is too large for a BMP file";
        return false;
    }
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    header.bfSize = static_cast<DWORD>(sizeof header + dib.size());
    // An 8-bit DIB with a 40-byte header and a full palette gives 14 + 40 + 1024 = 1078.
    header.bfOffBits = static_cast<DWORD>(sizeof header + DibBitsOffset(dib.data()));
    std::uint8_t headerBytes[sizeof header];
    std::memcpy(headerBytes, &header, sizeof header);

    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        problem = "cannot create the file (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const bool written = WriteAll(file.Get(), headerBytes, sizeof headerBytes) &&
                         WriteAll(file.Get(), dib.data(), dib.size());
    // Taken before Close, which may replace the thread's last error.
    const DWORD error = GetLastError();
    // Close comes first in the condition so that it runs even after a failed write; the file is
    // opened without sharing, and DeleteFileW could not remove it while the handle is open.
    if (!file.Close() || !written) {
        problem = "cannot write the file (error " + std::to_string(error) + ")";
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

}  // namespace fcnv
