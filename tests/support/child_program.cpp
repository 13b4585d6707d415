/*
 * Locates helper programs and runs several at once, giving each child a thread that blocks in
 * RunProgram, then returns the statuses after joining them all.
 */
#include "child_program.h"

#include <cstdlib>
#include <thread>

namespace zqsupport {

std::string HelperProgram(const std::string& name) {
    const char* folder = std::getenv("ZQ_BIN_DIR");
    return std::string(folder != nullptr ? folder : ".") + "/" + name + kProgramSuffix;
}

std::vector<int> RunProgramsAtOnce(const std::string& program, const std::vector<std::vector<std::string>>& argumentLists) {
    // Sized before the threads start, so each one writes its own element and nothing reallocates.
    std::vector<int> statuses(argumentLists.size(), -1);
    std::vector<std::thread> waiters;
    for (std::size_t i = 0; i < argumentLists.size(); ++i)
        waiters.emplace_back([&, i] { statuses[i] = RunProgram(program, argumentLists[i]); });
    for (std::thread& waiter : waiters) waiter.join();
    return statuses;
}

}  // namespace zqsupport
