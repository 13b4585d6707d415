// How much physical memory this process may use: the machine's figures from /proc/meminfo,
// lowered to the memory limit of the process's control group (version 1 or 2, the group
// and every group above it) where one is set. And how much address space it may still map.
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

struct AddressSpaceFigures {
    std::uint64_t total = 0;      // bytes the process may map: RLIMIT_AS, else the user space
    std::uint64_t available = 0;  // total less what is mapped now
};

// Reads the figures: the soft RLIMIT_AS (without one, the user half of a 64-bit space, as
// Windows reports it for a 64-bit process) and the mapped size from root/proc/self/statm
// (root "" for the running process). May throw std::bad_alloc.
AddressSpaceFigures ReadAddressSpaceFigures(const std::string& root);

}  // namespace winapi
