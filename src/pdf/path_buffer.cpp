/*
 * Keeps a text in a zero-filled block that is reused while it is large enough and replaced when it
 * is not. The length counts characters but the capacity counts bytes, hence the factors of 2 in
 * the comparisons. Everything behind the text stays zero, which supplies the terminator. A refused
 * size raises no error: construction and Assign leave the buffer empty, while Append leaves the
 * text as it was.
 */
#include "pdf/path_buffer.h"

#include <cstring>
#include <string>

namespace zq {
namespace {

constexpr std::int64_t kCharsPerBlock = 16;
// The largest allocation whose byte size still fits the signed 32-bit capacity field.
constexpr std::int64_t kMaxBlocks = INT32_MAX / (kCharsPerBlock * 2);

std::int64_t TextLength(const WCHAR* text) {
    return text == nullptr ? 0 : static_cast<std::int64_t>(std::char_traits<WCHAR>::length(text));
}

}  // namespace

// Examples: n = 15 gives (15 + 1 + 15) / 16 + 1 = 2 blocks or 32 characters; n = 16 gives 3 blocks
// or 48, because the terminator no longer fits the first block.
std::int64_t PathBuffer::AllocationChars(std::int64_t n) {
    if (n < 1 || n >= INT32_MAX) return 0;
    const std::int64_t blocks = (n + 1 + kCharsPerBlock - 1) / kCharsPerBlock + 1;
    if (blocks > kMaxBlocks) return 0;
    return blocks * kCharsPerBlock;
}

// The old pointer is overwritten without being freed, so callers must hold no allocation when they
// call this.
bool PathBuffer::Allocate(std::int64_t n) {
    const std::int64_t chars = AllocationChars(n);
    if (chars == 0) return false;
    m_data = new WCHAR[static_cast<std::size_t>(chars)]();
    m_capacity = static_cast<std::int32_t>(chars * 2);
    m_length = 0;
    return true;
}

PathBuffer::PathBuffer(const WCHAR* text) {
    const std::int64_t n = TextLength(text);
    if (n == 0 || !Allocate(n)) return;
    std::memcpy(m_data, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
    m_length = static_cast<std::int32_t>(n);
}

PathBuffer::PathBuffer(const PathBuffer& other) {
    // A source without text yields a buffer with no allocation, even if the source still holds a
    // cleared one.
    if (other.m_data == nullptr || other.m_length <= 0 || !Allocate(other.m_length)) return;
    std::memcpy(m_data, other.m_data, static_cast<std::size_t>(other.m_length) * sizeof(WCHAR));
    m_length = other.m_length;
}

PathBuffer& PathBuffer::operator=(const PathBuffer& other) {
    if (this != &other) {
        // The copy is made before anything is freed, so an exception from the allocation leaves
        // this object intact. Its block is then taken over, and its fields are cleared to keep its
        // destructor from deleting that block.
        PathBuffer copy(other);
        Free();
        m_data = copy.m_data;
        m_length = copy.m_length;
        m_capacity = copy.m_capacity;
        copy.m_data = nullptr;
        copy.m_length = copy.m_capacity = 0;
    }
    return *this;
}

void PathBuffer::Free() {
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

// The text must not point into this buffer, since the block is overwritten or freed before the
// copy is complete.
void PathBuffer::Assign(const WCHAR* text) {
    const std::int64_t n = TextLength(text);
    if (n == 0) {
        // The allocation stays, cleared.
        if (m_length > 0) {
            std::memset(m_data, 0, static_cast<std::size_t>(m_capacity));
            m_length = 0;
        }
        return;
    }
    // The strict comparison leaves room for the terminator: a block of 32 characters has 64 bytes,
    // so 31 characters fit (64 > 62) and 32 do not (64 > 64 fails).
    if (m_data != nullptr && m_capacity > 2 * n) {
        std::memcpy(m_data, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
        std::memset(reinterpret_cast<std::uint8_t*>(m_data) + 2 * n, 0,
                    static_cast<std::size_t>(m_capacity - 2 * n));
        m_length = static_cast<std::int32_t>(n);
        return;
    }
    Free();
    if (!Allocate(n)) return;
    std::memcpy(m_data, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
    m_length = static_cast<std::int32_t>(n);
}

// Exactly n characters are copied with no search for a terminator, so text must have at least that
// many.
void PathBuffer::Append(const WCHAR* text, std::int32_t n) {
    if (text == nullptr || n <= 0) return;
    const std::int64_t total = std::int64_t{m_length} + n;
    // No terminator is written in this branch; the zeros already behind the text serve as one.
    if (m_data != nullptr && m_capacity > 2 * total) {
        std::memcpy(m_data + m_length, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
        m_length = static_cast<std::int32_t>(total);
        return;
    }
    const std::int64_t chars = AllocationChars(total);
    if (chars == 0) return;
    WCHAR* block = new WCHAR[static_cast<std::size_t>(chars)]();
    if (m_length > 0) std::memcpy(block, m_data, static_cast<std::size_t>(m_length) * sizeof(WCHAR));
    std::memcpy(block + m_length, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
    delete[] m_data;
    m_data = block;
    m_capacity = static_cast<std::int32_t>(chars * 2);
    m_length = static_cast<std::int32_t>(total);
}

bool PathBuffer::AssignTempFolder() {
    WCHAR folder[MAX_PATH + 4] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small, so a
    // value above MAX_PATH means that folder was not filled.
    if (length >= 1 && length <= MAX_PATH) {
        Assign(folder);
        return true;
    }
    Assign(nullptr);
    return false;
}

}  // namespace zq
