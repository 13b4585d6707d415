#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zqfuzz {

namespace {

// Removes the scratch folder when the process ends normally.
struct ScratchOwner {
    std::string path;
    ~ScratchOwner() {
        if (!path.empty()) {
            const std::string command = "rm -rf '" + path + "'";
            if (std::system(command.c_str()) != 0) {
                // Nothing more to do at exit; a leftover folder under /tmp is harmless.
            }
        }
    }
};

}  // namespace

const std::string& ScratchFolder() {
    static ScratchOwner owner = [] {
        const char* base = std::getenv("ZQ_FUZZ_SCRATCH");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/zqfuzz-XXXXXX";
        ScratchOwner made;
        if (::mkdtemp(pattern.data()) != nullptr) {
            made.path = pattern;
            ::setenv("TMPDIR", made.path.c_str(), 1);
        }
        return made;
    }();
    return owner.path;
}

std::string ScratchPath(const std::string& name) { return ScratchFolder() + "/" + name; }

std::u16string WidePath(const std::string& name) {
    const std::string narrow = ScratchPath(name);
    return std::u16string(narrow.begin(), narrow.end());  // the scratch path is ASCII
}

bool WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(ScratchPath(name).c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void RemoveScratchFile(const std::string& name) { ::unlink(ScratchPath(name).c_str()); }

}  // namespace zqfuzz
