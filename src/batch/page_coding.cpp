#include "batch/page_coding.h"

#include <new>

#include "jpeg_layout.h"
#include "pdf/file_rw.h"

namespace zq {
namespace {

bool IsSpace(WCHAR c) { return c == WIDE(' ') || c == WIDE('\t') || c == WIDE('\r') || c == WIDE('\n'); }

WideString Trim(const WideString& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool EqualsIgnoringCase(const WideString& text, const char* name) {
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        WCHAR c = text[i];
        if (c >= WIDE('A') && c <= WIDE('Z')) c = static_cast<WCHAR>(c - WIDE('A') + WIDE('a'));
        char n = name[i];
        if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
        if (c != static_cast<WCHAR>(n)) return false;
    }
    return i == text.size();
}

void ReadSwitch(const WideString& value, bool& flag) {
    if (EqualsIgnoringCase(value, "Yes")) flag = true;
    if (EqualsIgnoringCase(value, "No")) flag = false;
}

// Files past this size are converted: the kept bytes are held in memory while checked.
constexpr std::int64_t kMaxKeptBytes = 1024 * 1024 * 1024;
constexpr DWORD kReadChunk = 1 << 24;

}  // namespace

PageCoding ReadPageCoding(const WCHAR* setupText) {
    PageCoding coding;
    if (setupText == nullptr) return coding;
    const WideString text(setupText);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find_first_of(WIDE(";\n"), start);
        if (stop == WideString::npos) stop = text.size();
        const WideString pair = text.substr(start, stop - start);
        const std::size_t equals = pair.find(WIDE('='));
        if (equals != WideString::npos) {
            const WideString key = Trim(pair.substr(0, equals));
            const WideString value = Trim(pair.substr(equals + 1));
            if (EqualsIgnoringCase(key, "KeepJpeg")) ReadSwitch(value, coding.keepJpeg);
            if (EqualsIgnoringCase(key, "GrayPages")) ReadSwitch(value, coding.grayPages);
        }
        start = stop + 1;
    }
    return coding;
}

bool ReadKeptJpeg(const WCHAR* path, KeptJpeg& kept) {
    CFileRW file;
    if (!file.OpenRead(path)) return false;
    const std::int64_t size = file.GetSize();
    if (size < 4 || size > kMaxKeptBytes) return false;
    std::uint8_t start[2] = {};
    if (file.Read(start, 2) != 2 || start[0] != 0xFF || start[1] != 0xD8) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.Seek(0)) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD want = left < kReadChunk ? static_cast<DWORD>(left) : kReadChunk;
        const DWORD got = file.Read(bytes.data() + done, want);
        if (got == 0) return false;
        done += got;
    }
    zqpdf::JpegLayout layout;
    if (!zqpdf::ReadJpegLayout(bytes.data(), bytes.size(), layout)) return false;
    kept.components = layout.components;
    return true;
}

}  // namespace zq
