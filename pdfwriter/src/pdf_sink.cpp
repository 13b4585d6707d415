// Buffered, counting output of a document.
#include "pdf_sink.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "win_file.h"

namespace zqpdf {

namespace {
// Gathers small writes in a 64 KiB buffer and hands them to the file in larger pieces. The
// formatting methods all end in Write, which counts bytes as they arrive, so an offset is right
// before its bytes reach the file. A failure stays in m_good, so callers can write many pieces and
// check once with Flush. The owner must make the last Flush before closing the file.
constexpr std::size_t kBufferSize = 1u << 16;
}

CountingSink::CountingSink(HANDLE file) : m_file(file) { m_buffer.reserve(kBufferSize); }

void CountingSink::Write(const void* data, std::size_t size) {
    m_offset += size;
    if (!m_good) return;
    // The buffer goes out first to keep the bytes in order. A piece of 65536 bytes or more then
    // bypasses it; a smaller one fits in the emptied buffer.
    if (m_buffer.size() + size > kBufferSize) {
        if (!Flush()) return;
        if (size >= kBufferSize) {
            m_good = WriteAll(m_file, data, size);
            return;
        }
    }
    const auto* bytes = static_cast<const char*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
}

void CountingSink::Number(std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    Write(text, static_cast<std::size_t>(result.ptr - text));
}

void CountingSink::Padded(std::uint64_t value, int width) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    const auto digits = static_cast<int>(result.ptr - text);
    for (int i = digits; i < width; ++i) Write("0", 1);
    Write(text, static_cast<std::size_t>(digits));
}

bool CountingSink::Flush() {
    if (m_good && !m_buffer.empty()) m_good = WriteAll(m_file, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return m_good;
}

std::string FormatReal(double value) {
    if (!std::isfinite(value)) value = 0;
    // Fixed point in units of 1/10000, so that no exponent and no locale enters.
    const double scaled = std::round(value * 10000.0);
    // The limit keeps the cast to 64 bits within range; larger values are written as 0.
    if (std::fabs(scaled) > 9.0e15) return "0";
    auto units = static_cast<std::int64_t>(scaled);
    std::string text;
    if (units < 0) {
        text.push_back('-');
        units = -units;
    }
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, units / 10000);
    text.append(digits, result.ptr);
    // For 123.45678 there are 1234568 units, giving 123 and the fraction 4568. For 0.5 the digits
    // 5000 are cut to 5.
    std::int64_t fraction = units % 10000;
    if (fraction != 0) {
        char part[5] = {'0', '0', '0', '0', '\0'};
        for (int i = 3; i >= 0; --i) {
            part[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        int length = 4;
        while (length > 0 && part[length - 1] == '0') --length;
        text.push_back('.');
        text.append(part, static_cast<std::size_t>(length));
    }
    if (text == "-0") text = "0";
    return text;
}

}  // namespace zqpdf
