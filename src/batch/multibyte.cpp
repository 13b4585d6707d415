#include "batch/multibyte.h"

namespace zq {

std::string ToThreadAnsi(const WCHAR* text) {
    if (text == nullptr || text[0] == 0) return std::string();
    const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::string out(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, out.data(), needed, nullptr, nullptr) != needed)
        return std::string();
    out.pop_back();  // the terminator
    return out;
}

}  // namespace zq
