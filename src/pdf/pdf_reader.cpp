// The reader's file access: opening, reading at an offset, the header test.
#include "pdf/pdf_reader.h"

#include <cstring>
#include <new>
#include <string>

namespace zq {

// CloseFile does nothing while m_openHandle is null, so m_file is closed here as well, in case it
// was opened through File() and not through OpenFile.
CPdfReader::~CPdfReader() {
    CloseFile();
    m_file.Close();
    m_path.Free();
}

bool CPdfReader::OpenFile(const WCHAR* path) {
    m_path.Assign(path);
    m_scanBuffer.Reset();
    if (path == nullptr || path[0] == 0) {
        m_file.StoreError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (m_file.IsOpen()) {
        m_file.StoreError(ERROR_INVALID_ACCESS);
        return false;
    }
    if (!m_file.OpenRead(path)) return false;
    m_fileSize = m_file.GetSize();
    // Set last, since the read methods take a non-null m_openHandle as the sign that a file is
    // open; a failed open leaves them answering 0 or false.
    m_openHandle = m_file.Handle();
    return true;
}

void CPdfReader::CloseFile() {
    if (m_openHandle == nullptr) return;
    m_file.Close();
    m_openHandle = nullptr;
    m_scanBuffer.Reset();
}

std::uint32_t CPdfReader::ReadAtCount(std::uint32_t offset, std::uint32_t count, void* buffer) {
    if (m_openHandle == nullptr) return 0;
    if (!m_file.Seek(offset)) return 0;
    return m_file.Read(buffer, count);
}

bool CPdfReader::ReadAt(std::uint32_t offset, std::uint32_t count, void* buffer) {
    return ReadAtCount(offset, count, buffer) != 0;
}

// A miss refills the block from offset and the request is then answered from it. After a jump to
// 5000, a 16-byte read loads 1024 bytes, and further 16-byte reads up to offset 6008 need no file
// access. A count of 0 or above kBlockSize goes straight to the file, as does a request whose
// refill read nothing.
std::uint32_t CPdfReader::ReadBuffered(std::uint32_t offset, std::uint32_t count,
                                       std::uint8_t* buffer) {
    if (m_openHandle == nullptr) return 0;
    if (count != 0 && count <= ScanBuffer::kBlockSize) {
        if (!m_scanBuffer.Answers(offset, count)) {
            if (std::uint8_t* storage = m_scanBuffer.Storage()) {
                std::uint32_t size = m_scanBuffer.RefillSize(offset);
                // A refill must cover the whole request: for a 3000-byte dictionary after a jump,
                // 1024 would be too few, so the full block is read.
                if (size < count) size = ScanBuffer::kBlockSize;
                const std::uint32_t got = ReadAtCount(offset, size, storage);
                m_scanBuffer.Filled(offset, got, size);
            }
        }
        if (m_scanBuffer.Answers(offset, count)) {
            std::uint32_t available = 0;
            const std::uint8_t* held = m_scanBuffer.At(offset, available);
            // Near the end of the file fewer bytes are delivered: in a 1000-byte file, 16 bytes at
            // 995 give 5, and the rest of the caller's buffer stays as it was.
            const std::uint32_t delivered = available < count ? available : count;
            if (delivered != 0) std::memcpy(buffer, held, delivered);
            return delivered;
        }
    }
    return ReadAtCount(offset, count, buffer);
}

bool CPdfReader::HasHeader(const char* text, std::uint32_t n) {
    if (m_openHandle == nullptr || text == nullptr) return false;
    // The zeroed extra byte terminates the text for lstrcmpiA.
    std::unique_ptr<char[]> bytes(new char[std::size_t{n} + 1]());
    if (ReadAtCount(0, n, bytes.get()) < n) return false;
    return lstrcmpiA(bytes.get(), text) == 0;
}

bool CPdfReader::StartsWithKeyword(const std::uint8_t* window, std::uint32_t windowSize,
                                   const char* keyword) {
    const std::size_t length = std::strlen(keyword);
    // The scanner passes kWindowSize + 1, counting its terminating zero, so a keyword of 16
    // characters still fits.
    if (length >= windowSize) return false;
    char prefix[kWindowSize + 1];
    if (length >= sizeof prefix) {
        const std::string copy(reinterpret_cast<const char*>(window), length);
        return lstrcmpiA(copy.c_str(), keyword) == 0;
    }
    std::memcpy(prefix, window, length);
    prefix[length] = 0;
    return lstrcmpiA(prefix, keyword) == 0;
}

}  // namespace zq
