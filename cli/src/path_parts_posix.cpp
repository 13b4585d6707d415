// POSIX paths: "/" separates, "/" is the only root, names are compared byte for byte.
#include "path_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace fcnv {

bool IsPathSeparator(char c) { return c == '/'; }

char PreferredSeparator() { return '/'; }

std::size_t PathRootLength(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

bool SameComponent(const std::string& first, const std::string& second) { return first == second; }

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    return absolute.lexically_normal().string();
}

std::string NameTheLibraryMisreads(const std::string& path) {
    if (path.find('\\') == std::string::npos) return std::string();
    return "the name holds \"\\\", which the library reads as a folder separator, as Windows does; rename "
           "the "
           "file (or pass an input through standard input, -)";
}

std::FILE* OpenFileForReading(const std::string& path) {
    // Without waiting: a FIFO opened for reading would block until something writes to it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace fcnv
