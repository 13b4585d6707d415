#include "fcnv_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fcnv_test {

std::string BinDir() {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    return bin != nullptr ? bin : ".";
}

std::string SourceDir() {
    const char* source = std::getenv("ZQ_SOURCE_DIR");
    return source != nullptr ? source : ".";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool ToolAvailable(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
        pclose(pipe);
    }
    return text;
}

namespace {

std::uint32_t Le32(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(data[at + static_cast<std::size_t>(i)]);
    return value;
}

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& arguments,
                        std::vector<std::string>& storage) {
    storage.assign(1, program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Sanitizer builds: the leak checker's note on its built-in suppressions would land on the
// program's standard error (real findings still do), and the thread checker is told, as
// the OpenMP tool asks, not to report from the uninstrumented OpenMP runtime itself.
void SanitizerOptionsForTheProgram() {
    if (const char* options = std::getenv("LSAN_OPTIONS"))
        setenv("LSAN_OPTIONS", (std::string(options) + ":print_suppressions=0").c_str(), 1);
    if (const char* options = std::getenv("TSAN_OPTIONS"))
        setenv("TSAN_OPTIONS", (std::string(options) + ":ignore_noninstrumented_modules=1").c_str(), 1);
}

int ExitStatus(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

BmpImage ReadBmp(const std::string& path) {
    BmpImage image;
    const std::string data = ReadFile(path);
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return image;
    const std::uint32_t offset = Le32(data, 10);
    const std::uint32_t headerSize = Le32(data, 14);
    image.width = static_cast<std::int32_t>(Le32(data, 18));
    image.height = static_cast<std::int32_t>(Le32(data, 22));
    image.bits = static_cast<std::uint8_t>(data[28]) | static_cast<std::uint8_t>(data[29]) << 8;
    if (offset > data.size() || headerSize + 14 > offset || Le32(data, 2) != data.size()) return image;
    image.palette.assign(data.begin() + 14 + headerSize, data.begin() + offset);
    image.pixels.assign(data.begin() + offset, data.end());
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.bits) + 31) / 32 * 4;
    image.valid = image.pixels.size() == rowBytes * static_cast<std::size_t>(std::abs(image.height));
    return image;
}

void FcnvTest::SetUp() {
    ASSERT_TRUE(scratch_.Made());
    const Outcome probe = Fcnv({"xps-available"});
    if (probe.status == 3) GTEST_SKIP() << "the library cannot be created here: " << probe.err;
    ASSERT_EQ(std::system(("'" + BinDir() + "/fcnv_make_samples' '" + folder_ + "' --scale 8 --multipage").c_str()), 0);
    std::istringstream manifest(ReadFile(Path("manifest.txt")));
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        PageSize page;
        while (fields >> page.width >> page.height >> page.bits) manifest_[name].push_back(page);
    }
    ASSERT_EQ(manifest_.size(), 7u);
}

const std::vector<PageSize>& FcnvTest::Pages(const std::string& sample) const {
    static const std::vector<PageSize> none;
    const auto found = manifest_.find(sample);
    return found != manifest_.end() ? found->second : none;
}

std::vector<std::string> FcnvTest::Scans() const {
    return {"scan-01-colour.jpg", "scan-02-colour.jpg", "scan-03-gray.jpg",
            "scan-04-bilevel.tif", "scan-05-bilevel.tif", "scan-06-chart.png"};
}

Outcome FcnvTest::Fcnv(const std::vector<std::string>& arguments, const std::string& program) const {
    const std::string binary = program.empty() ? BinDir() + "/fcnv" : program;
    const std::string outName = folder_ + "/.stdout", errName = folder_ + "/.stderr";
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(binary, arguments, storage);
    Outcome run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(folder_.c_str()) != 0) _exit(127);
        SanitizerOptionsForTheProgram();
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) return run;
    run.status = ExitStatus(child);
    run.out = ReadFile(outName);
    run.err = ReadFile(errName);
    unlink(outName.c_str());
    unlink(errName.c_str());
    return run;
}

Outcome FcnvTest::FcnvOnTerminal(const std::vector<std::string>& arguments) const {
    const std::string binary = BinDir() + "/fcnv";
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(binary, arguments, storage);
    Outcome run;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(folder_.c_str()) != 0) _exit(127);
        SanitizerOptionsForTheProgram();
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) return run;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(terminal, chunk, sizeof chunk);
        if (got <= 0) break;  // EIO once the child has closed its side
        run.out.append(chunk, static_cast<std::size_t>(got));
    }
    close(terminal);
    run.status = ExitStatus(child);
    return run;
}

}  // namespace fcnv_test
