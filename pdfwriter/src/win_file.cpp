// File access of the writer through the platform layer.
#include "win_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

namespace zqpdf {

// Wraps the platform's file calls so that callers see plain success or failure. A document's file
// is made by CreateUniqueFileBeside, filled through WriteAll, and ends in RenameFile or
// DeleteName. ToWide, which prepares the paths, refuses null, empty and invalid text; it asks for
// the length first, then converts, and drops the terminating zero that the length includes, so
// "a.pdf" needs 6 units and yields 5.
bool ToWide(const char* text, WideString& out) {
    out.clear();
    if (text == nullptr || *text == '\0') return false;
    const int needed = MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (needed <= 1) return false;
    WideString wide(static_cast<std::size_t>(needed), WIDE('\0'));
    if (MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, text, -1, wide.data(), needed) != needed)
        return false;
    wide.resize(static_cast<std::size_t>(needed - 1));
    out = std::move(wide);
    return true;
}

// The old handle is closed first, or it would leak. The self-test keeps an object from closing the
// handle it is about to take.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.Release();
    }
    return *this;
}

HANDLE FileHandle::Release() {
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return handle;
}

// Closing when nothing is open counts as success. The member is reset even if the system call
// fails, so a handle is not closed twice.
bool FileHandle::Close() {
    if (!IsOpen()) return true;
    const BOOL closed = CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    return closed != FALSE;
}

bool ReadWholeFile(const WideString& path, std::uint64_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    // Sharing for reading only refuses a page file that another program still has open for
    // writing.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsOpen()) return false;
    LARGE_INTEGER size{};
    // The limit is tested before any memory is taken for the contents.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > limit)
        return false;
    const auto total = static_cast<std::size_t>(size.QuadPart);
    out.resize(total);
    std::size_t done = 0;
    while (done < total) {
        // ReadFile takes a 32-bit count, so large files are read in pieces of at most 1 GiB.
        const std::size_t chunk = std::min<std::size_t>(total - done, 1u << 30);
        DWORD got = 0;
        if (!ReadFile(file.Get(), out.data() + done, static_cast<DWORD>(chunk), &got, nullptr)) return false;
        if (got == 0) break;
        done += got;
    }
    if (done != total) return false;  // the file shrank while being read
    return true;
}

bool NameIsTaken(const WideString& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.IsOpen()) return true;
    const DWORD error = GetLastError();
    // Other errors count as taken, since a file that exists but may not be opened also fails here.
    return error != ERROR_FILE_NOT_FOUND;
}

namespace {

std::uint32_t NextSuffixSeed() {
    static std::atomic<std::uint32_t> counter{0};
    // The counter's step is odd, so its values repeat only after 2^32 calls.
    std::uint32_t seed = counter.fetch_add(0x9E3779B9u) ^
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= device();
    } catch (...) {
        // No entropy source: the clock and counter still give distinct tries.
    }
    return seed;
}

WideString HexSuffix(std::uint32_t value) {
    static const WCHAR digits[] = WIDE("0123456789abcdef");
    WideString suffix = WIDE(".~");
    // Only the low 24 bits are used, as six digits: 0x12abcdef gives ".~abcdef".
    for (int shift = 20; shift >= 0; shift -= 4) suffix.push_back(digits[(value >> shift) & 0xF]);
    return suffix;
}

// How a file system refuses a name longer than its limit: the platform layer and Windows'
// own long-path check say so, NTFS calls it an invalid name, and a file system reached
// through Wine answers that no such file exists.
bool NameTooLong(DWORD error) {
    return error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME || error == ERROR_FILE_NOT_FOUND ||
           error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

FileHandle CreateUniqueFileBeside(const WideString& base, WideString& name) {
    std::minstd_rand generator(NextSuffixSeed());
    WideString prefix = base;
    for (int attempt = 0; attempt < 64; ++attempt) {
        WideString candidate = prefix + HexSuffix(static_cast<std::uint32_t>(generator()));
        // CREATE_NEW tests and creates in one step, so an existing file is never overwritten. The
        // share mode of 0 keeps others out until the handle is closed.
        FileHandle file(CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.IsOpen()) {
            name = std::move(candidate);
            return file;
        }
        const DWORD error = GetLastError();
        // The switch to the short name happens once; if the same error comes back, the loop ends
        // below.
        if (NameTooLong(error) && prefix == base) {
            // A name at the length limit leaves no room for the suffix: a short name in the
            // same folder serves as well.
            const std::size_t slash = base.find_last_of(WIDE("/\\"));
            prefix = (slash == WideString::npos ? WideString() : base.substr(0, slash + 1)) + WIDE("zqimgpdf");
            continue;
        }
        // Only a name clash is worth another suffix; other errors would be likely to repeat.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    name.clear();
    return FileHandle();
}

// WriteFile may accept fewer bytes than asked, so the loop goes on from where it stopped. Zero
// bytes written counts as failure, or the loop might not end.
bool WriteAll(HANDLE handle, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const std::size_t chunk = std::min<std::size_t>(size, 1u << 30);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, static_cast<DWORD>(chunk), &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool DeleteName(const WideString& path) { return DeleteFileW(path.c_str()) != FALSE; }

// Without the replace flag an existing target makes the move fail. Copying is not allowed either,
// so both names must be on the same volume, as a temporary name beside the output is.
bool RenameFile(const WideString& from, const WideString& to, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(reinterpret_cast<LPCWSTR>(from.c_str()), reinterpret_cast<LPCWSTR>(to.c_str()),
                       flags) != FALSE;
}

}  // namespace zqpdf
