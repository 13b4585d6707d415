// Work in a child process that file permissions bind: as the unprivileged user when the
// tests run as root (root is never denied), else as the tests' own user. Both kinds of run
// then test the same thing.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zqsupport {

constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;
constexpr int kCouldNotDropRoot = 200;  // the child could not change its user
constexpr int kChildDidNotExit = 202;   // the child crashed or could not be started

// Runs `work` in a child and returns what it returned (0 to 199) as the child's exit status.
inline int RunWithoutPrivileges(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGroup) != 0 ||
                                 ::setuid(kUnprivilegedUser) != 0))
            ::_exit(kCouldNotDropRoot);
        const int result = work();
        ::_exit(result >= 0 && result < kCouldNotDropRoot ? result : 201);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kChildDidNotExit;
    return WEXITSTATUS(status);
}

}  // namespace zqsupport
