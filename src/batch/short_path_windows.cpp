// Short names on Windows: the file system's 8.3 form of a path, where the volume makes one.
#include <vector>

#include "batch/multibyte.h"

namespace zq {

WideString ShortPathOf(const WCHAR* path) {
    const DWORD needed = GetShortPathNameW(path, nullptr, 0);
    if (needed == 0) return WideString();
    std::vector<WCHAR> buffer(needed);
    const DWORD length = GetShortPathNameW(path, buffer.data(), needed);
    if (length == 0 || length >= needed) return WideString();
    return WideString(buffer.data(), length);
}

}  // namespace zq
