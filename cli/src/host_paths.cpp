#include "host_paths.h"

#include <climits>
#include <filesystem>

#include "winapi.h"

namespace fcnv {

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(path), error);
    if (error) absolute = std::filesystem::u8path(path);
    return absolute.lexically_normal().u8string();
}

bool ToWide(const std::string& text, WideString& wide) {
    wide.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    wide.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed) == needed;
}

WideString WidePath(const std::string& path) {
    if (path.empty()) throw PathError{path, "an empty path"};
    WideString wide;
    if (!ToWide(AbsolutePath(path), wide)) throw PathError{path, "the name is not valid UTF-8"};
    return wide;
}

namespace {

// The folder part of an absolute path, as its components.
std::vector<std::string> FolderComponents(const std::filesystem::path& file) {
    std::vector<std::string> parts;
    for (const auto& part : file.parent_path().relative_path()) parts.push_back(part.u8string());
    return parts;
}

}  // namespace

FileGroup::FileGroup(const std::vector<std::string>& paths) {
    std::vector<std::filesystem::path> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        if (path.empty()) throw PathError{path, "an empty path"};
        files.emplace_back(std::filesystem::u8path(AbsolutePath(path)));
    }

    // Deepest folder that holds every file.
    std::vector<std::string> common;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::vector<std::string> parts = FolderComponents(files[i]);
        if (i == 0) {
            common = parts;
            continue;
        }
        std::size_t shared = 0;
        while (shared < common.size() && shared < parts.size() && common[shared] == parts[shared]) ++shared;
        common.resize(shared);
    }

    // From the root of the files' paths ("/", or a drive such as "C:\\").
    std::filesystem::path folder = files.front().root_path();
    for (const std::string& part : common) folder /= std::filesystem::u8path(part);
    if (!ToWide(folder.u8string(), folder_)) throw PathError{folder.u8string(), "the name is not valid UTF-8"};

    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string relative = files[i].lexically_relative(folder).u8string();
        WideString name;
        if (relative.empty() || !ToWide(relative, name)) throw PathError{paths[i], "the name is not valid UTF-8"};
        names_.push_back(std::move(name));
    }
    for (const WideString& name : names_) pointers_.push_back(name.c_str());

    list_.folder = folder_.c_str();
    list_.nameCount = static_cast<std::int32_t>(names_.size());
    list_.reserved = 0;
    list_.names = pointers_.data();
}

}  // namespace fcnv
