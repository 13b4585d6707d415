// Windows: the last component of the path as the system resolves it (GetFullPathNameW,
// which drops trailing full stops and spaces) against the component as written.
#include "output/name_reading.h"

#include "output/path_tail.h"

namespace zq {
namespace {

// The system's full form of the path; empty when it cannot resolve it.
WideString FullPathName(const WCHAR* path) {
    WideString full(MAX_PATH, WIDE('\0'));
    for (;;) {
        const DWORD length = GetFullPathNameW(path, static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return WideString();
        const bool fits = length < full.size();
        full.resize(length);  // when it did not fit: the size asked for, terminator included
        if (fits) return full;
    }
}

WideStringView LastComponent(const PathTail& tail) {
    return WideStringView(tail.name.data(), tail.name.size() + tail.extension.size());
}

}  // namespace

bool SystemReadsNameAsWritten(const WCHAR* path) {
    const WideString full = FullPathName(path);
    if (full.empty()) return false;
    return LastComponent(SplitPathTail(full.c_str())) == LastComponent(SplitPathTail(path));
}

}  // namespace zq
