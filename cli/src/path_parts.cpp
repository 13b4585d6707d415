#include "path_parts.h"

namespace fcnv {

namespace {

// Where the last component starts: after the last separator that follows the root.
std::size_t NameStart(const std::string& path) {
    const std::size_t root = PathRootLength(path);
    for (std::size_t at = path.size(); at > root; --at)
        if (IsPathSeparator(path[at - 1])) return at;
    return root;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t root = PathRootLength(path);
    std::size_t end = NameStart(path);
    // The separators before the name belong to neither part, but the root keeps its own.
    while (end > root && IsPathSeparator(path[end - 1])) --end;
    if (end == 0) return ".";
    return path.substr(0, end);
}

std::string NameOf(const std::string& path) { return path.substr(NameStart(path)); }

bool EndsWithSeparator(const std::string& path) { return !path.empty() && IsPathSeparator(path.back()); }

}  // namespace fcnv
