// PathBuffer: a growable UTF-16 string that owns its allocation. The PDF reader keeps the
// path of its file in one and composes the temporary image path in one.
#pragma once

#include <cstdint>

#include "winapi.h"

namespace zq {

class PathBuffer {
public:
    PathBuffer() = default;
    explicit PathBuffer(const WCHAR* text);
    // A copy owns a new allocation with the same text.
    PathBuffer(const PathBuffer& other);
    PathBuffer& operator=(const PathBuffer& other);
    ~PathBuffer() { Free(); }

    void Assign(const WCHAR* text);
    // Appends n characters of text (n of 0 or less: nothing).
    void Append(const WCHAR* text, std::int32_t n);
    void Free();
    // The user's temporary folder with its trailing separator; false (and an empty text)
    // when the platform cannot name it.
    bool AssignTempFolder();

    const WCHAR* Data() const { return m_data; }
    std::int32_t Length() const { return m_length; }
    std::int32_t Capacity() const { return m_capacity; }

    // Characters allocated for a text of n characters: the text and its terminator rounded
    // up to blocks of 16, plus one block; 0 when such a text is refused.
    static std::int64_t AllocationChars(std::int64_t n);

private:
    // Takes a fresh zero-filled allocation for n characters; false when refused.
    bool Allocate(std::int64_t n);

    WCHAR* m_data = nullptr;
    std::int32_t m_length = 0;
    std::int32_t m_capacity = 0;
};

}  // namespace zq
