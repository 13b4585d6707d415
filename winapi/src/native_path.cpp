#include "native_path.h"

#include <new>

#include "utf.h"
#include "winapi/kernel.h"

namespace winapi {

bool ToNativePath(LPCWSTR path, std::string& out) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::size_t length = Utf16Length(path);
    try {
        if (length == 0 || !Utf16ToUtf8(path, length, out)) {
            SetLastError(length == 0 ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Callers are C functions: an exhausted memory is their failure, not an exception.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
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
