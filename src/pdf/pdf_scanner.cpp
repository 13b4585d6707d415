// The dictionary scanner and the value parser. The scanner steps through the file's text
// with a 16-byte window, tracks the nesting of "<<" and ">>", and jumps over stream data by
// the current /Length value, so stream bytes are never examined.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pdf/pdf_reader.h"

namespace zq {
namespace {

constexpr int kMaxDepth = 16;
constexpr std::uint32_t kStreamLineEndLimit = 10;

bool IsLineEnd(std::uint8_t byte) { return byte == '\r' || byte == '\n'; }

// Line-end bytes in the window from index from on (the window's last byte is always 0).
std::uint32_t CountLineEnds(const std::uint8_t* window, std::uint32_t from, std::uint32_t limit) {
    std::uint32_t count = 0;
    while (from + count < CPdfReader::kWindowSize && count < limit &&
           IsLineEnd(window[from + count])) {
        ++count;
    }
    return count;
}

// Bytes at which one of the scanner's keywords can begin; every other byte is a plain step.
struct KeywordStarts {
    bool table[256] = {};
    constexpr KeywordStarts() {
        table['<'] = table['>'] = true;
        table['s'] = table['S'] = table['e'] = table['E'] = true;
    }
};
constexpr KeywordStarts kKeywordStarts;

bool IsValueStopper(char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '<' ||
           c == '>';
}

}  // namespace

std::uint32_t CPdfReader::NextDictionary(std::uint32_t& position, std::int32_t imageNumber) {
    // Positions are 32-bit offsets; one that would pass 2^32 - 1 ends the scan as failed
    // instead of wrapping round to an earlier part of the file.
    std::uint64_t p = position;
    int depth = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t window[kWindowSize + 1];

    for (;;) {
        if (p > UINT32_MAX) return 0;
        // Plain steps over bytes that start no keyword, straight in the buffered block.
        if (m_scanBuffer.Answers(p, kWindowSize)) {
            std::uint32_t available = 0;
            const std::uint8_t* held = m_scanBuffer.At(p, available);
            std::uint32_t skipped = 0;
            while (skipped < available && !kKeywordStarts.table[held[skipped]]) ++skipped;
            p += skipped;
            if (p > UINT32_MAX) return 0;
        }

        std::memset(window, 0, sizeof window);
        if (ReadBuffered(static_cast<std::uint32_t>(p), kWindowSize, window) == 0) break;

        if (window[0] == '<' && window[1] == '<') {
            if (depth == 0) start = p;
            if (++depth >= kMaxDepth) return 0;
            p += 2;
        } else if (window[0] == '>' && window[1] == '>') {
            if (depth == 0) return 0;
            --depth;
            p += 2;
            if (depth > 0) continue;
            end = p + CountLineEnds(window, 2, kWindowSize);
            break;
        } else if (StartsWithKeyword(window, kWindowSize + 1, "stream")) {
            if (m_currentLength <= 0) return 0;
            p += 6 + CountLineEnds(window, 6, kStreamLineEndLimit);
            if (p > UINT32_MAX) return 0;
            if (imageNumber != 0 && imageNumber == m_imageCount) {
                m_streamOffset = static_cast<std::uint32_t>(p);
                m_streamLength = static_cast<std::uint32_t>(m_currentLength);
            }
            p += static_cast<std::uint32_t>(m_currentLength);
        } else if (StartsWithKeyword(window, kWindowSize + 1, "endstream")) {
            if (m_currentLength == 0) return 0;
            m_currentLength = 0;
            p += 9 + CountLineEnds(window, 9, kWindowSize);
        } else {
            p += 1;
        }
    }

    if (start == 0 || end == 0) return 0;
    if (end <= start || end > UINT32_MAX) return 0;
    position = static_cast<std::uint32_t>(start);
    return static_cast<std::uint32_t>(end - start);
}

bool CPdfReader::ParseNumber(const char* text, const char* key, std::int32_t* value) {
    if (text == nullptr || key == nullptr || value == nullptr) return false;
    const char* found = StrStrIA(text, key);
    if (found == nullptr) return false;
    const char* start = found + std::strlen(key);

    // The value's token runs to the first stopper; a space is part of it, so a reference
    // "12 0 R" is one token.
    char token[17];
    std::size_t length = 0;
    while (!IsValueStopper(start[length])) {
        if (length == 15) return false;
        token[length] = start[length];
        ++length;
    }
    token[length] = 0;
    if (StrStrIA(token, " 0 R") != nullptr) return false;

    const long parsed = std::strtol(start, nullptr, 10);
    if (parsed > INT32_MAX) {
        *value = INT32_MAX;
    } else if (parsed < INT32_MIN) {
        *value = INT32_MIN;
    } else {
        *value = static_cast<std::int32_t>(parsed);
    }
    return true;
}

const char* CPdfReader::ReadDictionary(std::uint32_t position, std::uint32_t length) {
    const std::uint64_t needed = std::uint64_t{length} + 1;
    if (needed > m_textCapacity) {
        if (needed > UINT32_MAX) return nullptr;
        std::uint64_t capacity = m_textCapacity == 0 ? 1024 : m_textCapacity;
        while (capacity < needed) capacity *= 2;
        if (capacity > UINT32_MAX) capacity = needed;
        // Exhausted memory leaves the reader as std::bad_alloc: the operation answers -3,
        // not a verdict on the file.
        m_text.reset();
        m_textCapacity = 0;
        m_text.reset(new char[capacity]);
        m_textCapacity = static_cast<std::uint32_t>(capacity);
    }
    char* text = m_text.get();
    std::memset(text, 0, length + std::size_t{1});
    if (ReadBuffered(position, length, reinterpret_cast<std::uint8_t*>(text)) == 0) return nullptr;
    return text;
}

}  // namespace zq
