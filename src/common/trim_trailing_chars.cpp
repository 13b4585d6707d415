// Trimming of trailing path punctuation.
#include "common/trim_trailing_chars.h"

#include <cstddef>

namespace zq {
namespace {

bool IsTrailingChar(WCHAR c) {
    switch (c) {
        case WIDE('\\'):
        case WIDE('/'):
        case WIDE('*'):
        case WIDE('?'):
        case WIDE('<'):
        case WIDE('>'):
        case WIDE('"'):
        case WIDE('.'):
            return true;
        default:
            return false;
    }
}

// Where the final run of trailing characters starts, or the length when there is none.
std::size_t TrimmedLength(const WCHAR* text, std::size_t length) {
    std::size_t runStart = length;
    bool inRun = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (IsTrailingChar(text[i])) {
            if (!inRun) runStart = i;
            inRun = true;
        } else {
            inRun = false;
        }
    }
    return inRun ? runStart : length;
}

}  // namespace

void TrimTrailingChars(WCHAR* text) {
    if (text == nullptr) return;
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    text[TrimmedLength(text, length)] = 0;
}

void TrimTrailingChars(WideString& text) {
    text.resize(TrimmedLength(text.data(), text.size()));
}

}  // namespace zq
