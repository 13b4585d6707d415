// A test allocator for the fault tests: the program's malloc family, which can be told to
// fail exactly the n-th allocation from a chosen moment on (any thread), and which counts
// the blocks alive so that a test sees what an operation left behind.
#pragma once

#include <atomic>
#include <cstdint>

namespace zqfault {

// Counting starts at 1 with the next allocation; allocation number failAt fails (0: none).
void ArmAllocator(std::int64_t failAt);
// Stops counting; returns the number of allocations made since ArmAllocator.
std::int64_t DisarmAllocator();
// Blocks currently allocated through the program's malloc family.
std::int64_t LiveBlocks();
// Allocations asked for by the code of a loaded library whose file name contains `name`
// are neither counted nor failed: for third-party libraries that do not survive a failed
// allocation themselves.
void SpareLibrary(const char* name);
// The allocator's own bookkeeping, used by the replacement functions.
bool FailThisOne(const void* caller);
void Born(void* block);
extern std::atomic<std::int64_t> g_live;

// Whether the program's allocator is the failing one (not when a sanitizer owns malloc).
bool FailingAllocatorActive();

}  // namespace zqfault
