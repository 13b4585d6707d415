// Windows paths: "\" and "/" both separate; a root is a drive ("C:\", or "C:" alone for the
// drive's current folder), a share ("\\server\share\") or a lone separator (the current
// drive's root). Names are compared as the file system does, without regard to case.
#include "path_parts.h"

#include <cctype>

#include "host_paths.h"
#include "winapi.h"

namespace fcnv {

namespace {

std::string Utf8(const WideString& wide) {
    if (wide.empty()) return std::string();
    const int length = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), bytes, nullptr, nullptr);
    return text;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

char PreferredSeparator() { return '\\'; }

std::size_t PathRootLength(const std::string& path) {
    const auto separatorAt = [&](std::size_t at) { return at < path.size() && IsPathSeparator(path[at]); };
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return separatorAt(2) ? 3 : 2;
    if (separatorAt(0) && separatorAt(1)) {
        // \\server\share\ : two components after the doubled separator.
        std::size_t at = 2;
        for (int component = 0; component < 2; ++component) {
            while (at < path.size() && !IsPathSeparator(path[at])) ++at;
            if (component == 0 && at < path.size()) ++at;
        }
        return separatorAt(at) ? at + 1 : at;
    }
    return separatorAt(0) ? 1 : 0;
}

bool SameComponent(const std::string& first, const std::string& second) {
    WideString a;
    WideString b;
    if (!ToWide(first, a) || !ToWide(second, b)) return first == second;
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

std::string AbsolutePath(const std::string& path) {
    WideString wide;
    if (path.empty() || !ToWide(path, wide)) return path;
    WideString full(MAX_PATH, WIDE('\0'));
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        const bool fits = length < full.size();
        full.resize(length);  // when it did not fit: the size asked for, terminator included
        if (fits) return Utf8(full);
    }
}

std::string NameTheLibraryMisreads(const std::string&) { return std::string(); }

std::FILE* OpenFileForReading(const std::string& path) {
    WideString wide;
    if (!ToWide(path, wide)) return nullptr;
    return _wfopen(wide.c_str(), L"rb");
}

}  // namespace fcnv
