#include "common/input_paths.h"

#include "common/trim_trailing_chars.h"

namespace zq {

WideString JoinInputPath(const WCHAR* folder, const WCHAR* name, FolderJoin join) {
    WideString path = folder != nullptr ? folder : WIDE("");
    if (join == FolderJoin::kTrimmed) TrimTrailingChars(path);
    path += WIDE('\\');
    path += name != nullptr ? name : WIDE("");
    return path;
}

std::vector<WideString> ListInputPaths(const ImageFileList& files, std::int32_t count, FolderJoin join) {
    std::vector<WideString> paths;
    if (count <= 0) return paths;
    paths.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        paths.push_back(JoinInputPath(files.folder, files.names[i], join));
    return paths;
}

}  // namespace zq
