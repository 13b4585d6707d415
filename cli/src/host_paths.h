// Paths as the command line gives them (UTF-8, maybe relative) turned into what the
// library takes: absolute UTF-16 paths, and for file lists one folder with names inside it.
#pragma once

#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace fcnv {

// A path argument that cannot be handed to the library.
struct PathError {
    std::string path;
    std::string reason;
};

// UTF-8 to UTF-16 through the platform's conversion; false for text that is not UTF-8.
bool ToWide(const std::string& text, WideString& wide);

// The absolute UTF-16 form of a path argument; throws PathError.
WideString WidePath(const std::string& path);

// Files from any folders as their deepest common folder and their paths relative to it,
// and the list record pointing into them. The record stays valid while the group lives.
class FileGroup {
public:
    explicit FileGroup(const std::vector<std::string>& paths);  // throws PathError
    FileGroup(const FileGroup&) = delete;
    FileGroup& operator=(const FileGroup&) = delete;

    const ImageFileList* List() const { return &list_; }
    std::int32_t Count() const { return list_.nameCount; }
    const WideString& Folder() const { return folder_; }
    const std::vector<WideString>& Names() const { return names_; }

private:
    WideString folder_;
    std::vector<WideString> names_;
    std::vector<const WCHAR*> pointers_;
    ImageFileList list_{};
};

}  // namespace fcnv
