// The byte sink of a document: buffers writes to the file, counts every byte written (the
// offsets of the cross-reference table) and formats numbers without the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "winapi.h"

namespace zqpdf {

class CountingSink {
public:
    explicit CountingSink(HANDLE file);
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;

    // Bytes handed to the sink so far, flushed or not.
    std::uint64_t Offset() const { return m_offset; }

    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // A decimal integer.
    void Number(std::int64_t value);
    // An unsigned integer padded with zeros to `width` digits.
    void Padded(std::uint64_t value, int width);
    // Writes out the buffer; false when anything failed (a failed write drops everything
    // after it).
    bool Flush();

private:
    HANDLE m_file;
    std::vector<char> m_buffer;
    std::uint64_t m_offset = 0;
    bool m_good = true;
};

// A real number with at most four decimals, trailing zeros dropped, without the locale.
std::string FormatReal(double value);

}  // namespace zqpdf
