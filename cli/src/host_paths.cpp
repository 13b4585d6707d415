/*
 * Turns UTF-8 path arguments into UTF-16 paths and splits a list of files into one folder and
 * names below it. FileGroup makes each path absolute, cuts it into a root and components, requires
 * equal roots, finds the deepest shared folder and joins the parts again before converting them.
 * The list record is filled last because it points into the group's own strings, which must not
 * change afterwards. Arguments that cannot be used are thrown as PathError.
 */
#include "host_paths.h"

#include <climits>

#include "path_parts.h"
#include "winapi.h"

namespace fcnv {

bool ToWide(const std::string& text, WideString& wide) {
    wide.clear();
    // Handled apart because the conversion answers 0 for a zero length, which below counts as
    // failure.
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(text.size());
    // The call without a buffer only counts UTF-16 units; the second one fills exactly that many.
    // The flag makes malformed bytes fail instead of being replaced.
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    wide.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed) == needed;
}

WideString WidePath(const std::string& path) {
    if (path.empty()) throw PathError{path, "an empty path"};
    WideString wide;
    // Checked before the path is made absolute, which reads it as UTF-8.
    if (!ToWide(path, wide) || !ToWide(AbsolutePath(path), wide)) throw PathError{path, "the name is not valid UTF-8"};
    return wide;
}

namespace {

// An absolute path as its root and the components after it (separators of either kind,
// repeated ones counting once).
struct SplitPath {
    std::string root;
    std::vector<std::string> components;
};

SplitPath Split(const std::string& absolute) {
    SplitPath split;
    const std::size_t root = PathRootLength(absolute);
    split.root = absolute.substr(0, root);
    std::size_t start = root;
    // Runs one step past the last character so that the end closes a component as a separator
    // does. With a root of length 1, "/a//b" gives "a" and "b": at the second slash start equals
    // at, so nothing is added.
    for (std::size_t at = root; at <= absolute.size(); ++at) {
        if (at < absolute.size() && !IsPathSeparator(absolute[at])) continue;
        if (at > start) split.components.push_back(absolute.substr(start, at - start));
        start = at + 1;
    }
    return split;
}

std::string Joined(std::string text, const std::vector<std::string>& components, std::size_t from,
                   std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (!text.empty() && !IsPathSeparator(text.back())) text += PreferredSeparator();
        text += components[i];
    }
    return text;
}

}  // namespace

// The list must hold at least one path, since the first is the reference for root and spelling.
FileGroup::FileGroup(const std::vector<std::string>& paths) {
    std::vector<SplitPath> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        WideString checked;
        if (path.empty()) throw PathError{path, "an empty path"};
        if (!ToWide(path, checked)) throw PathError{path, "the name is not valid UTF-8"};
        files.push_back(Split(AbsolutePath(path)));
        if (files.back().components.empty()) throw PathError{path, "names no file"};
    }

    // One root for all ("/"; on Windows one drive or share, whatever the case of its letters).
    const SplitPath& first = files.front();
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (!SameComponent(files[i].root, first.root))
            throw PathError{paths[i], "on another drive than " + paths.front() + "; the files of one job share a drive"};
    }

    // Deepest folder that holds every file, spelled as the first file spells it.
    std::size_t common = first.components.size() - 1;
    // For /a/b/x.tif and /a/c/y.tif common starts at 2 and drops to 1, giving folder /a with names
    // b/x.tif and c/y.tif. The bound shared + 1 keeps a file's last component out of the folder,
    // so no name becomes empty.
    for (const SplitPath& file : files) {
        std::size_t shared = 0;
        while (shared < common && shared + 1 < file.components.size() &&
               SameComponent(first.components[shared], file.components[shared]))
            ++shared;
        common = shared;
    }
    const std::string folder = Joined(first.root, first.components, 0, common);
    if (!ToWide(folder, folder_)) throw PathError{folder, "the name is not valid UTF-8"};

    // Each name: the file's components below the folder.
    for (std::size_t i = 0; i < files.size(); ++i) {
        WideString name;
        if (!ToWide(Joined(std::string(), files[i].components, common, files[i].components.size()), name))
            throw PathError{paths[i], "the name is not valid UTF-8"};
        names_.push_back(std::move(name));
    }
    // Pointers are taken only once names_ is complete, because a growing vector moves its strings.
    for (const WideString& name : names_) pointers_.push_back(name.c_str());

    list_.folder = folder_.c_str();
    list_.nameCount = static_cast<std::int32_t>(names_.size());
    list_.reserved = 0;
    list_.names = pointers_.data();
}

}  // namespace fcnv
