/*
 * Holds one block of file bytes for a caller that asks Answers first, on a miss reads RefillSize
 * bytes into Storage and reports them through Filled, and calls At once Answers agrees.
 */
#include "pdf/scan_buffer.h"

#include <new>

namespace zq {

std::uint8_t* ScanBuffer::Storage() {
    // Exhausted memory leaves the reader as std::bad_alloc: the operation answers -3.
    if (!m_block) m_block.reset(new std::uint8_t[kBlockSize]);
    return m_block.get();
}

std::uint32_t ScanBuffer::RefillSize(std::uint64_t offset) const {
    // An offset equal to the block's end still counts as reading on, as does one so near the end
    // that the request runs past it.
    const bool readingOn = m_valid && offset >= m_start && offset <= m_start + m_length;
    if (!readingOn || m_lastAsked == 0) return kFirstRefill;
    // Steady reading asks for 1024, 2048, 4096, 8192, then 16384 bytes.
    return m_lastAsked >= kBlockSize / 2 ? kBlockSize : m_lastAsked * 2;
}

void ScanBuffer::Filled(std::uint64_t start, std::uint32_t length, std::uint32_t asked) {
    m_start = start;
    m_length = length;
    m_lastAsked = asked;
    m_valid = length > 0;
    m_endOfFile = length < asked;
}

bool ScanBuffer::Answers(std::uint64_t offset, std::uint32_t count) const {
    if (!m_valid || offset < m_start) return false;
    const std::uint64_t end = m_start + m_length;
    if (offset + count <= end) return true;
    // With the file's end in the block, a longer request is a hit that At cuts short.
    return m_endOfFile;
}

const std::uint8_t* ScanBuffer::At(std::uint64_t offset, std::uint32_t& available) const {
    const std::uint64_t end = m_start + m_length;
    if (offset >= end) {
        available = 0;
        return nullptr;
    }
    available = static_cast<std::uint32_t>(end - offset);
    return m_block.get() + (offset - m_start);
}

}  // namespace zq
