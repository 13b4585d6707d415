/*
 * Turns names given as UTF-16 into UTF-8 native paths and back; only the way in refuses bad text
 * and rewrites separators, while the way back substitutes what it cannot convert.
 */
#include "native_path.h"

#include "utf.h"
#include "winapi/kernel.h"

namespace winapi {

bool ToNativePath(LPCWSTR path, std::string& out) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::size_t length = Utf16Length(path);
    if (length == 0 || !Utf16ToUtf8(path, length, out)) {
        SetLastError(length == 0 ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return false;
    }
    // In UTF-8 the byte of '\\' occurs only as that character, so a swap byte by byte cannot
    // damage a longer sequence.
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return true;
}

std::u16string FromNativePath(const std::string& path) {
    std::u16string out;
    Utf8ToUtf16Replacing(path.data(), path.size(), out);
    return out;
}

}  // namespace winapi
