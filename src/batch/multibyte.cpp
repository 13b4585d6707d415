/*
 * Both functions convert in two passes: the first measures the bytes, the second fills a string of
 * that size, and a disagreement between them gives an empty result. The exact variant also watches
 * whether the code page had to replace a character, and fails then.
 */
#include "batch/multibyte.h"

namespace zq {

std::string ToThreadAnsi(const WCHAR* text) {
    if (text == nullptr || text[0] == 0) return std::string();
    const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    // The length -1 counts the terminator too: two ASCII letters give 3, and dropping the last
    // byte leaves 2.
    std::string out(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, out.data(), needed, nullptr, nullptr) != needed)
        return std::string();
    out.pop_back();  // the terminator
    return out;
}

bool ToThreadAnsiExact(const WCHAR* text, std::string& out) {
    out.clear();
    if (text == nullptr || text[0] == 0) return true;
    BOOL substituted = FALSE;
    const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, &substituted);
    if (needed <= 0 || substituted) return false;
    out.assign(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, out.data(), needed, nullptr, &substituted) != needed ||
        substituted) {
        out.clear();
        return false;
    }
    out.pop_back();  // the terminator
    return true;
}

}  // namespace zq
