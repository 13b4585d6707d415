// Programs of ours (test helpers in the output folder) run as child processes, with the same
// calls on Linux and on Windows: the tests of what two processes do at once.
#pragma once

#include <string>
#include <vector>

namespace zqsupport {

#if defined(_WIN32)
inline constexpr const char* kProgramSuffix = ".exe";
#else
inline constexpr const char* kProgramSuffix = "";
#endif

// The helper program `name` of the output folder (ZQ_BIN_DIR, else the current folder).
std::string HelperProgram(const std::string& name);

// Runs `program` with `arguments` in a child process that inherits our environment and
// waits for it: its exit status, or -1 when it could not be started or did not exit.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// Runs `program` once for every list of arguments, all at the same time; their exit statuses
// in the lists' order (each as RunProgram gives it).
std::vector<int> RunProgramsAtOnce(const std::string& program, const std::vector<std::vector<std::string>>& argumentLists);

}  // namespace zqsupport
