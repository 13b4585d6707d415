#include "scratch_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace zqsupport {

ScratchFolder::ScratchFolder(const std::string& prefix, const std::string& base) {
    std::error_code failed;
    std::filesystem::path under = base;
    if (under.empty()) under = std::filesystem::temp_directory_path(failed);
    if (failed) under = "/tmp";
    std::string pattern = (under / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty() || kept_) return;
    // A test may have left folders it could not write (to see a refusal): open them first.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace zqsupport
