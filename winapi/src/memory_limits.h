// How much physical memory this process may use: the machine's figures from /proc/meminfo,
// lowered to the memory limit of the process's control group (version 1 or 2, the group
// and every group above it) where one is set.
#pragma once

#include <cstdint>
#include <string>

namespace winapi {

struct MemoryFigures {
    std::uint64_t total = 0;      // bytes; 0 when unknown
    std::uint64_t available = 0;  // bytes that can be had without swapping
};

// Reads the figures under `root` ("" for the running system; tests give a folder that holds
// proc/meminfo, proc/self/cgroup and sys/fs/cgroup/...). May throw std::bad_alloc.
MemoryFigures ReadMemoryFigures(const std::string& root);

}  // namespace winapi
