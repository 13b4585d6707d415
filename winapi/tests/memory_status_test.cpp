// Physical memory as a process may use it: /proc/meminfo lowered to the control group's
// limit, read from made-up system folders; the address space left under RLIMIT_AS; and
// GlobalMemoryStatusEx on the running system.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "../src/memory_limits.h"
#include "winapi.h"

namespace {

namespace fs = std::filesystem;

// Builds small imitation system folders from a table, has ReadMemoryFigures read them, and
// compares total and available memory in bytes. A table row gives the files to write and the two
// expected figures, and the parameterised test writes, reads and removes one such folder per row.
// The last two tests call GlobalMemoryStatusEx on the real machine, where exact free memory is
// unknown, so they check bounds and the refusal of bad records.
constexpr std::uint64_t kMiB = 1024 * 1024;

struct LimitCase {
    const char* name;
    std::map<std::string, std::string> files;  // path under the root -> content
    std::uint64_t total;
    std::uint64_t available;
};

// Failure messages then show the row's name and not a dump of its files.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// The figures are in kB: 8388608 kB is 8192 MiB and 4194304 kB is 4096 MiB. MemFree differs from
// MemAvailable on purpose, so reading the wrong line gives a wrong result.
const std::string kMeminfo = "MemTotal:       8388608 kB\nMemFree:         100000 kB\nMemAvailable:   4194304 kB\n";

// The total is the smaller of machine memory and group limit; the available figure is the smaller
// of MemAvailable and limit minus usage. UnifiedGroupLimit has 1024 - 256 = 768 MiB. In the parent
// case "max" sets no limit, so the parent decides with 512 - 128 = 384 MiB. In GroupUsedUp, usage
// of 2 MiB exceeds the limit of 1 MiB and the result stops at 0, where an unsigned subtraction
// would wrap to a huge number.
const LimitCase kLimitCases[] = {
    {"MachineOnly", {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/\n"}}, 8192 * kMiB, 4096 * kMiB},
    {"UnifiedGroupLimit",
     {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/job/worker\n"},
      {"sys/fs/cgroup/job/worker/memory.max", "1073741824\n"},
      {"sys/fs/cgroup/job/worker/memory.current", "268435456\n"}},
     1024 * kMiB, 768 * kMiB},
    {"UnifiedLimitOfAParentGroup",
     {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/job/worker\n"},
      {"sys/fs/cgroup/job/worker/memory.max", "max\n"}, {"sys/fs/cgroup/job/worker/memory.current", "0\n"},
      {"sys/fs/cgroup/job/memory.max", "536870912\n"}, {"sys/fs/cgroup/job/memory.current", "134217728\n"}},
     512 * kMiB, 384 * kMiB},
    {"VersionOneGroupLimit",
     {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "4:memory:/box\n1:cpu:/box\n0::/\n"},
      {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", "2147483648\n"},
      {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", "1073741824\n"}},
     2048 * kMiB, 1024 * kMiB},
    {"VersionOneGroupSeenAsTheRoot",  // a container: its group is the mount point itself
     {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "7:cpuacct,memory:/docker/abc\n"},
      {"sys/fs/cgroup/memory/memory.limit_in_bytes", "3221225472\n"},
      {"sys/fs/cgroup/memory/memory.usage_in_bytes", "1073741824\n"}},
     3072 * kMiB, 2048 * kMiB},
    {"VersionOneNoLimit",
     {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "4:memory:/\n"},
      {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
      {"sys/fs/cgroup/memory/memory.usage_in_bytes", "1073741824\n"}},
     8192 * kMiB, 4096 * kMiB},
    {"GroupAboveMachineAvailability",  // the group allows more than the machine has free
     {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/big\n"},
      {"sys/fs/cgroup/big/memory.max", "7516192768\n"}, {"sys/fs/cgroup/big/memory.current", "0\n"}},
     7168 * kMiB, 4096 * kMiB},
    {"GroupUsedUp",
     {{"proc/meminfo", kMeminfo}, {"proc/self/cgroup", "0::/full\n"},
      {"sys/fs/cgroup/full/memory.max", "1048576\n"}, {"sys/fs/cgroup/full/memory.current", "2097152\n"}},
     1 * kMiB, 0},
    {"NoMemAvailableLine",  // older kernels: the free memory stands in
     {{"proc/meminfo", "MemTotal: 1024 kB\nMemFree: 512 kB\n"}}, 1 * kMiB, kMiB / 2},
};

class MemoryLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(MemoryLimits, AvailableMemoryIsTheTightestLimit) {
    // The process id and the row's name keep test processes that run at the same time out of each
    // other's folders.
    const fs::path root = fs::path(testing::TempDir()) / ("memory-" + std::to_string(::getpid()) + GetParam().name);
    // A file left over from an earlier run could be read as a further limit, so the folder starts
    // empty.
    fs::remove_all(root);
    for (const auto& [path, content] : GetParam().files) {
        fs::create_directories((root / path).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the figures are read.
        std::ofstream(root / path) << content;
    }
    const winapi::MemoryFigures figures = winapi::ReadMemoryFigures(root.string());
    EXPECT_EQ(figures.total, GetParam().total);
    EXPECT_EQ(figures.available, GetParam().available);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Systems, MemoryLimits, testing::ValuesIn(kLimitCases),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(GlobalMemoryStatusEx, ReportsTheRunningSystemWithinTheMachine) {
    MEMORYSTATUSEX status{};
    // The caller states the size of its record here before the call; the next test shows that
    // another size is refused.
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    // An empty root leads to the real system's files. The total can be compared exactly, while
    // available memory moves between two readings and is only held within bounds.
    const winapi::MemoryFigures machine = winapi::ReadMemoryFigures("");
    EXPECT_EQ(status.ullTotalPhys, machine.total);
    EXPECT_GT(status.ullAvailPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}

// What is mapped comes from statm's first field (pages); without a limit the total is the
// user half of a 64-bit space.
TEST(AddressSpace, IsTheLimitLessWhatIsMapped) {
    const fs::path root = fs::path(testing::TempDir()) / ("space-" + std::to_string(::getpid()));
    fs::create_directories(root / "proc/self");
    std::ofstream(root / "proc/self/statm") << "1000 200 100 10 0 500 0\n";
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    struct rlimit unlimited = saved;
    unlimited.rlim_cur = RLIM_INFINITY;
    const std::uint64_t mapped = 1000 * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (saved.rlim_max == RLIM_INFINITY) {
        ASSERT_EQ(setrlimit(RLIMIT_AS, &unlimited), 0);
        const winapi::AddressSpaceFigures open = winapi::ReadAddressSpaceFigures(root.string());
        EXPECT_EQ(open.total, std::uint64_t{1} << 47);
        EXPECT_EQ(open.available, open.total - mapped);
    }
    struct rlimit limited = saved;
    limited.rlim_cur = 64 * kMiB;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const winapi::AddressSpaceFigures bounded = winapi::ReadAddressSpaceFigures(root.string());
    limited.rlim_cur = mapped / 2;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const winapi::AddressSpaceFigures spent = winapi::ReadAddressSpaceFigures(root.string());
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_EQ(bounded.total, 64 * kMiB);
    EXPECT_EQ(bounded.available, 64 * kMiB - mapped);
    EXPECT_EQ(spent.available, 0u);
    fs::remove_all(root);
}

// The running process: its own limit, less what it has mapped, whatever memory is free.
TEST(GlobalMemoryStatusEx, ReportsTheAddressSpaceLeftUnderTheLimit) {
    MEMORYSTATUSEX before{};
    before.dwLength = sizeof before;
    ASSERT_TRUE(GlobalMemoryStatusEx(&before));
    const std::uint64_t mapped = before.ullTotalVirtual - before.ullAvailVirtual;
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = (mapped + 1024 * kMiB) / 4096 * 4096;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    const bool read = GlobalMemoryStatusEx(&status);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(status.ullTotalVirtual, limited.rlim_cur);
    EXPECT_GT(status.ullAvailVirtual, 900 * kMiB);
    EXPECT_LE(status.ullAvailVirtual, 1024 * kMiB);
}

TEST(GlobalMemoryStatusEx, RefusesARecordOfAnotherSize) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status - 8;
    SetLastError(0);
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}

}  // namespace
