// POSIX: fork and exec, the standard streams redirected to files in the child, or the
// child on a pseudo-terminal (forkpty).
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fcnv_process.h"
#include "fcnv_terminal.h"

namespace fcnv_test {
namespace {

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

std::string TextOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    unlink(name.c_str());
    return text.str();
}

}  // namespace

std::string ProgramFile(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string NativeSpelling(const std::string& path) { return path; }

std::vector<std::string> HostFilesWithoutTheLibrary() { return {"fcnv", "libwinapi.so"}; }

std::string ModuleFileName(const std::string& base) { return base + ".so"; }

Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder) {
    const std::string outName = folder + "/.stdout", errName = folder + "/.stderr";
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(program, arguments, storage);
    Outcome run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(127);
        SanitizerOptionsForTheProgram();
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) return run;
    run.status = ExitStatus(child);
    run.out = TextOf(outName);
    run.err = TextOf(errName);
    return run;
}

Outcome RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder) {
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(program, arguments, storage);
    Outcome run;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        SanitizerOptionsForTheProgram();
        execv(program.c_str(), argv.data());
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
