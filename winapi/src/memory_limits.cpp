#include "memory_limits.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sstream>
#include <vector>

#include "unique_fd.h"

namespace winapi {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
// Version 1 reports "no limit" as a huge page-rounded number; anything this large is none.
constexpr std::uint64_t kNoLimitAbove = std::uint64_t{1} << 60;

// The whole file; false when it cannot be read (a missing file is a missing figure). Read
// without streams: a stream turns a failed allocation into a short text, which would give
// wrong figures where the failure must show.
bool ReadText(const std::string& path, std::string& text) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Calls `each` with every line of the text (for the same reason without getline).
template <typename Each>
void ForEachLine(const std::string& text, Each each) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        each(text.substr(start, end - start));
        start = end + 1;
    }
}

// A number at the start of a file (a limit, a usage); "max" is no limit.
bool ReadNumber(const std::string& path, std::uint64_t& value) {
    std::string text;
    if (!ReadText(path, text)) return false;
    if (text.compare(0, 3, "max") == 0) {
        value = kUnlimited;
        return true;
    }
    std::istringstream in(text);
    unsigned long long number = 0;
    if (!(in >> number)) return false;
    value = number >= kNoLimitAbove ? kUnlimited : number;
    return true;
}

// "Key:   12345 kB" of /proc/meminfo, in bytes; 0 when the key is missing.
std::uint64_t MeminfoBytes(const std::string& text, const std::string& key) {
    std::uint64_t bytes = 0;
    ForEachLine(text, [&](const std::string& line) {
        if (bytes != 0 || line.compare(0, key.size() + 1, key + ":") != 0) return;
        std::istringstream fields(line.substr(key.size() + 1));
        unsigned long long kilobytes = 0;
        if (fields >> kilobytes) bytes = kilobytes * 1024;
    });
    return bytes;
}

// The group's folder and each folder above it, up to the hierarchy's mount point.
std::vector<std::string> GroupAndAncestors(const std::string& mount, std::string group) {
    std::vector<std::string> folders;
    while (!group.empty() && group.back() == '/') group.pop_back();
    for (;;) {
        folders.push_back(mount + group);
        if (group.empty()) break;
        const std::size_t slash = group.rfind('/');
        if (slash == std::string::npos) group.clear();
        else group.erase(slash);
    }
    return folders;
}

// Lowers the figures to the tightest limit found in the folders: the limit is the total
// and the limit less the group's usage what is available.
void ApplyLimits(const std::vector<std::string>& folders, const char* limitFile, const char* usageFile,
                 MemoryFigures& figures) {
    for (const std::string& folder : folders) {
        std::uint64_t limit = 0;
        if (!ReadNumber(folder + "/" + limitFile, limit) || limit == kUnlimited) continue;
        std::uint64_t usage = 0;
        if (!ReadNumber(folder + "/" + usageFile, usage)) usage = 0;
        const std::uint64_t headroom = usage < limit ? limit - usage : 0;
        figures.total = figures.total == 0 ? limit : std::min(figures.total, limit);
        figures.available = std::min(figures.available, headroom);
    }
}

}  // namespace

MemoryFigures ReadMemoryFigures(const std::string& root) {
    MemoryFigures figures;
    std::string meminfo;
    if (ReadText(root + "/proc/meminfo", meminfo)) {
        figures.total = MeminfoBytes(meminfo, "MemTotal");
        figures.available = MeminfoBytes(meminfo, "MemAvailable");
        if (figures.available == 0) figures.available = MeminfoBytes(meminfo, "MemFree");
    }
    if (figures.available == 0) figures.available = kUnlimited;  // lowered by a group below

    // "0::/path" names the version 2 group, "N:...memory...:/path" the version 1 group. A
    // container often sees its own group as the hierarchy's root, so that is looked at too.
    std::string groups;
    if (ReadText(root + "/proc/self/cgroup", groups)) {
        ForEachLine(groups, [&](const std::string& line) {
            const std::size_t first = line.find(':');
            const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
            if (second == std::string::npos) return;
            const std::string controllers = line.substr(first + 1, second - first - 1);
            const std::string path = line.substr(second + 1);
            if (line.compare(0, first, "0") == 0 && controllers.empty()) {
                const std::string mount = root + "/sys/fs/cgroup";
                ApplyLimits(GroupAndAncestors(mount, path), "memory.max", "memory.current", figures);
            } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
                const std::string mount = root + "/sys/fs/cgroup/memory";
                ApplyLimits(GroupAndAncestors(mount, path), "memory.limit_in_bytes", "memory.usage_in_bytes",
                            figures);
            }
        });
    }
    if (figures.available == kUnlimited) figures.available = 0;
    if (figures.total != 0) figures.available = std::min(figures.available, figures.total);
    return figures;
}

AddressSpaceFigures ReadAddressSpaceFigures(const std::string& root) {
    AddressSpaceFigures figures;
    figures.total = sizeof(void*) >= 8 ? std::uint64_t{1} << 47 : std::uint64_t{3} << 30;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        figures.total = std::min<std::uint64_t>(figures.total, limit.rlim_cur);
    // statm's first field: the pages mapped, reserved ones included, as RLIMIT_AS counts them.
    std::string statm;
    std::uint64_t mapped = 0;
    if (ReadText(root + "/proc/self/statm", statm)) {
        std::istringstream in(statm);
        unsigned long long pages = 0;
        if (in >> pages) mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    figures.available = mapped < figures.total ? figures.total - mapped : 0;
    return figures;
}

}  // namespace winapi
