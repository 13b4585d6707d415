#include "batch/multibyte.h"

#include <vector>

namespace zq {
namespace {

// The text in the thread's code page with no best fit, terminator dropped; false when the
// conversion fails. `substituted` tells whether a default character stands in the result.
// A thread whose code page is UTF-8 takes neither the flag nor the question (UTF-8 holds
// every character and fits none): there the round trip alone tells.
bool Convert(const WCHAR* text, std::string& out, BOOL* substituted) {
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int needed = WideCharToMultiByte(CP_THREAD_ACP, flags, text, -1, nullptr, 0, nullptr, substituted);
    if (needed <= 0) {
        flags = 0;
        substituted = nullptr;
        needed = WideCharToMultiByte(CP_THREAD_ACP, flags, text, -1, nullptr, 0, nullptr, nullptr);
    }
    if (needed <= 0) return false;
    out.assign(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_THREAD_ACP, flags, text, -1, out.data(), needed, nullptr, substituted) !=
        needed)
        return false;
    out.pop_back();  // the terminator
    return true;
}

// Whether `ansi` read back from the thread's code page is `text` itself.
bool ReadsBackAs(const std::string& ansi, const WCHAR* text) {
    const int needed = MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, ansi.c_str(), -1, nullptr, 0);
    if (needed <= 0) return false;
    std::vector<WCHAR> wide(static_cast<std::size_t>(needed));
    if (MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, ansi.c_str(), -1, wide.data(), needed) !=
        needed)
        return false;
    return WideString(wide.data()) == text;
}

}  // namespace

std::string ToThreadAnsi(const WCHAR* text) {
    if (text == nullptr || text[0] == 0) return std::string();
    std::string out;
    if (!Convert(text, out, nullptr)) return std::string();
    return out;
}

bool ToThreadAnsiExact(const WCHAR* text, std::string& out) {
    out.clear();
    if (text == nullptr || text[0] == 0) return true;
    BOOL substituted = FALSE;
    if (!Convert(text, out, &substituted) || substituted || !ReadsBackAs(out, text)) {
        out.clear();
        return false;
    }
    return true;
}

bool ToThreadAnsiFileName(const WCHAR* path, std::string& out) {
    if (ToThreadAnsiExact(path, out)) return true;
    const WideString shortPath = ShortPathOf(path);
    return !shortPath.empty() && ToThreadAnsiExact(shortPath.c_str(), out);
}

}  // namespace zq
