// The shell layer as the tests use it: the same results natively and under Wine.
#include "outside_shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "scratch_folder.h"

namespace {

using zqsupport::RunShell;
using zqsupport::ShellQuotePath;

TEST(OutsideShell, GivesTheCommandsOutputAndExitStatus) {
    // printf repeats its format for each argument, so two bars prove that two arguments arrived,
    // with the space and the quote intact.
    const zqsupport::ShellResult result = RunShell("printf '%s|' 'a b' \"c'd\"; exit 3");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "a b|c'd|");
    // Standard error is not captured, so the output is empty.
    EXPECT_EQ(RunShell("echo to-errors >&2").output, "");
    EXPECT_EQ(RunShell("echo piped | tr a-z A-Z").output, "PIPED\n");
}

TEST(OutsideShell, NativeProgramsReadAndWriteTheFilesOfOurPaths) {
    zqsupport::ScratchFolder folder("outside-shell");
    ASSERT_TRUE(folder.Made());
    // The spaces would split the name into several arguments if the quoting were lost.
    const std::string ours = folder.File("ours with space.txt");
    std::ofstream(ours, std::ios::binary) << "written here";
    // An existing file, and one the native program makes.
    const std::string made = folder.File("made.txt");
    // The target does not exist yet when its path is converted. The second cat reads the copy by
    // its native path, and the stream below reads it by ours.
    const zqsupport::ShellResult copy =
        RunShell("cat " + ShellQuotePath(ours) + " > " + ShellQuotePath(made) + " && cat " + ShellQuotePath(made));
    EXPECT_EQ(copy.status, 0);
    EXPECT_EQ(copy.output, "written here");
    std::ifstream in(made, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "written here");
}

TEST(OutsideShell, FindsNativeProgramsOnThePath) {
    EXPECT_TRUE(zqsupport::HaveNativeTool("sh"));
    // A failed lookup must give false.
    EXPECT_FALSE(zqsupport::HaveNativeTool("zq-no-such-program"));
}

}  // namespace
