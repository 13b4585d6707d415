// Replays inputs through a fuzz target without libFuzzer: every file named on the command
// line, and every file inside a folder named there. Used by the test suite to run the seed
// corpus and the regression files on every build, with any compiler.
//   replay [--seeds FOLDER] [FILE_OR_FOLDER ...]
// Every file of the --seeds folder must get through the target's deepest step (see
// zqfuzz::NoteReached): a harness that spoils its seeds starts the fuzzer from nothing.
// Seeds named refused_* are inputs the code under test refuses by design (hostile files
// kept as seeds for the limits they reach): they are replayed without that rule.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& arg) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (std::filesystem::is_directory(arg, error)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::exists(arg, error)) {
        files.push_back(arg);
    }
    // A folder that does not exist (no regression files yet) is nothing to replay.
    return files;
}

int ReplayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0;
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const bool seeds = std::string(argv[i]) == "--seeds" && i + 1 < argc;
        if (seeds) ++i;
        const std::vector<std::filesystem::path> files = FilesOf(argv[i]);
        if (seeds && files.empty()) {
            std::fprintf(stderr, "no seeds in %s\n", argv[i]);
            ++failures;
        }
        for (const auto& file : files) {
            const std::size_t reachedBefore = zqfuzz::ReachedCount();
            failures += ReplayFile(file);
            ++replayed;
            const bool refused = file.filename().string().rfind("refused_", 0) == 0;
            if (seeds && !refused && zqfuzz::ReachedCount() == reachedBefore) {
                std::fprintf(stderr, "seed %s does not reach the code under test\n", file.c_str());
                ++failures;
            }
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return failures == 0 && replayed > 0 ? 0 : 1;
}
