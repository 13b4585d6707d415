// The run guard on POSIX: a forked worker, the stop signals taken synchronously by the parent.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "result_text.h"
#include "run_guard.h"
#include "stale_folders.h"

namespace fcnv {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalStatusBase = 128;

void OnChildEnded(int) {}

// The user's temporary folder (TMPDIR when it is absolute), as the library would use it.
std::string TemporaryRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string root = base != nullptr && base[0] == '/' ? base : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The stop signals the program was started with ignored (nohup, a background job) stay ignored.
bool Ignored(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool IsStopSignal(int signal) {
    for (int stop : kStopSignals)
        if (stop == signal) return true;
    return false;
}

int PendingStopSignal(const sigset_t& watched) {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return 0;
    for (int stop : kStopSignals)
        if (sigismember(&watched, stop) == 1 && sigismember(&pending, stop) == 1) return stop;
    return 0;
}

// The signals taken by sigwaitinfo (every stop signal not ignored, and SIGCHLD) and the
// mask the program started with, which the worker gets back.
struct HeldSignals {
    bool held = false;
    sigset_t watched;
    sigset_t previous;
};

HeldSignals& Held() {
    static HeldSignals signals;
    return signals;
}

void (*g_beforeCommit)() = nullptr;

}  // namespace

void HoldStopSignals() {
    HeldSignals& signals = Held();
    if (signals.held) return;
    sigemptyset(&signals.watched);
    for (int stop : kStopSignals)
        if (!Ignored(stop)) sigaddset(&signals.watched, stop);
    sigaddset(&signals.watched, SIGCHLD);
    struct sigaction childEnded {};
    childEnded.sa_handler = OnChildEnded;
    sigemptyset(&childEnded.sa_mask);
    sigaction(SIGCHLD, &childEnded, nullptr);
    sigprocmask(SIG_BLOCK, &signals.watched, &signals.previous);
    signals.held = true;
}

void SetBeforeCommitHook(void (*hook)()) { g_beforeCommit = hook; }

int RunGuarded(const char* command, const std::function<int(const std::string& scratch)>& work,
               const std::function<std::string()>& commit) {
    HoldStopSignals();
    const sigset_t& watched = Held().watched;
    const sigset_t& previous = Held().previous;
    // The folders of runs that were killed go first; this run's own is held while it runs.
    RemoveStaleFolders(TemporaryRoot(), "fcnv-");
    std::string scratch = TemporaryRoot() + "/fcnv-" + ProcessTag() + "XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) {
        ReportProblem(command, "cannot make a temporary folder in " + TemporaryRoot() + ": " + std::strerror(errno));
        return kExitFailed;
    }

    FolderHold hold;
    hold.Hold(scratch);

    // A stop that came before the worker started ends the run here.
    const int early = PendingStopSignal(watched);
    if (early != 0) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
        return kSignalStatusBase + early;
    }

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t worker = fork();
    if (worker == 0) {
        // Ends with the parent, even one killed without a chance to stop it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) std::_Exit(kSignalStatusBase + SIGKILL);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(SIGCHLD, &standard, nullptr);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        setenv("TMPDIR", scratch.c_str(), 1);
        const int status = work(scratch);
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(status);
    }

    int status = kExitFailed;
    int stoppedBy = 0;
    if (worker < 0) {
        ReportProblem(command, std::string("cannot start the work: ") + std::strerror(errno));
    } else {
        int ended = 0;
        for (;;) {
            siginfo_t info{};
            const int signal = sigwaitinfo(&watched, &info);
            if (signal < 0) continue;  // EINTR
            if (signal != SIGCHLD) {
                stoppedBy = signal;
                kill(worker, SIGKILL);
                while (waitpid(worker, &ended, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            const pid_t reaped = waitpid(worker, &ended, WNOHANG);
            if (reaped == worker) break;
        }
        if (stoppedBy == 0 && WIFSIGNALED(ended)) {
            const int signal = WTERMSIG(ended);
            // A terminal's interrupt reaches the worker too; it is the same stop.
            if (!IsStopSignal(signal))
                ReportProblem(command, std::string("the work ended on signal ") + std::to_string(signal) + " (" +
                                           strsignal(signal) + ")");
            stoppedBy = signal;
        } else if (stoppedBy == 0) {
            status = WIFEXITED(ended) ? WEXITSTATUS(ended) : kExitFailed;
            if (status == kExitOk && commit) {
                if (g_beforeCommit != nullptr) g_beforeCommit();
                stoppedBy = PendingStopSignal(watched);
                if (stoppedBy == 0) {
                    const std::string problem = commit();
                    if (!problem.empty()) {
                        ReportProblem(command, problem);
                        status = kExitFailed;
                    }
                }
            }
        }
    }

    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return stoppedBy != 0 ? kSignalStatusBase + stoppedBy : status;
}

}  // namespace fcnv
