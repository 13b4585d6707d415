// The run guard's last look for a stop: a stop that arrives once the work has succeeded but
// before the commit still keeps the commit from running, and the run ends with 128 plus
// the signal. Each case runs in a child process, since the guard holds the stop signals
// for the rest of its process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "run_guard.h"

namespace fcnv {
namespace {

constexpr int kCommitted = 100;  // added to the child's exit status when the commit ran

struct LateStopCase {
    const char* name;
    int signal;  // raised just before the commit; 0 for none
};

void PrintTo(const LateStopCase& test, std::ostream* out) { *out << test.name; }

class RunGuardLateStopTest : public ::testing::TestWithParam<LateStopCase> {};

int g_lateSignal = 0;

void RaiseLateSignal() {
    if (g_lateSignal != 0) raise(g_lateSignal);
}

TEST_P(RunGuardLateStopTest, CommitsOnlyWithoutAStop) {
    const pid_t child = fork();
    if (child == 0) {
        g_lateSignal = GetParam().signal;
        SetBeforeCommitHook(RaiseLateSignal);
        bool committed = false;
        const int status = RunGuarded(
            "test", [](const std::string&) { return 0; },
            [&] {
                committed = true;
                return std::string();
            });
        _exit((committed ? kCommitted : 0) + (status >= 128 ? status - 128 : status));
    }
    ASSERT_GT(child, 0);
    int ended = 0;
    ASSERT_EQ(waitpid(child, &ended, 0), child);
    ASSERT_TRUE(WIFEXITED(ended));
    const int signal = GetParam().signal;
    EXPECT_EQ(WEXITSTATUS(ended), signal == 0 ? kCommitted : signal)
        << "exit status " << WEXITSTATUS(ended) << " (" << kCommitted << " added when the commit ran)";
}

INSTANTIATE_TEST_SUITE_P(Signals, RunGuardLateStopTest,
                         ::testing::Values(LateStopCase{"none", 0}, LateStopCase{"interrupt", SIGINT},
                                           LateStopCase{"terminate", SIGTERM},
                                           LateStopCase{"hang_up", SIGHUP}),
                         [](const ::testing::TestParamInfo<LateStopCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fcnv
