// Standard input and output on POSIX, copied in blocks; a reader of standard output that
// goes away fails the write instead of ending the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "standard_streams.h"

namespace fcnv {

namespace {

constexpr std::size_t kCopyBlock = 1 << 16;

// Every byte from `in` to `out`. Empty, or the system's reason.
std::string Copy(int in, int out) {
    static char block[kCopyBlock];
    for (;;) {
        const ssize_t got = read(in, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::strerror(errno);
        if (got == 0) return std::string();
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return std::strerror(errno);
            done += put;
        }
    }
}

// SIGPIPE ignored while it lives: a reader that goes away fails the write.
class BrokenPipeAsError {
public:
    BrokenPipeAsError() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~BrokenPipeAsError() { sigaction(SIGPIPE, &previous_, nullptr); }
    BrokenPipeAsError(const BrokenPipeAsError&) = delete;
    BrokenPipeAsError& operator=(const BrokenPipeAsError&) = delete;

private:
    struct sigaction previous_ {};
};

}  // namespace

bool IsStreamOutput(const std::string& output) {
    if (IsStandardStream(output)) return true;
    struct stat target {};
    if (stat(output.c_str(), &target) != 0) return false;
    return S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || output.rfind("/dev/", 0) == 0;
}

std::string WriteIntoStream(const std::string& staged, const std::string& output) {
    const int out = open(output.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) return errno == ENXIO ? "a FIFO that nothing reads" : std::strerror(errno);
    const int flags = fcntl(out, F_GETFL);
    std::string problem;
    if (flags < 0 || fcntl(out, F_SETFL, flags & ~O_NONBLOCK) != 0) problem = std::strerror(errno);
    const int in = problem.empty() ? open(staged.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (problem.empty() && in < 0) problem = std::strerror(errno);
    if (problem.empty()) {
        const BrokenPipeAsError pipeGuard;
        problem = Copy(in, out);
    }
    if (in >= 0) close(in);
    if (close(out) != 0 && problem.empty()) problem = std::strerror(errno);
    return problem;
}

std::string CopyStandardInput(const std::string& path) {
    if (isatty(STDIN_FILENO) == 1) return "standard input is a terminal; give a file or pipe one in";
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return std::strerror(errno);
    std::string problem = Copy(STDIN_FILENO, out);
    if (close(out) != 0 && problem.empty()) problem = std::strerror(errno);
    return problem;
}

std::string WriteToStandardOutput(const std::string& path) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::strerror(errno);
    std::string problem;
    {
        const BrokenPipeAsError pipeGuard;
        problem = Copy(in, STDOUT_FILENO);
    }
    close(in);
    return problem;
}

}  // namespace fcnv
