/*
 * Replaces the program's malloc family with versions that can make one chosen allocation fail and
 * that count the blocks still live. Each entry point passes its caller's address to FailThisOne,
 * which counts the request while armed and picks the one whose number matches; the others go on to
 * glibc. SpareLibrary takes a library's code out of that count, so it has to be called after the
 * library is loaded and before arming. The state is held in atomics and a fixed array, since
 * allocating here would re-enter malloc.
 */
#include "failing_allocator.h"

#include <link.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers bring their own malloc, so the replacement is left out under them. GCC announces them
// with these macros, Clang through __has_feature.
#define ZQ_FAULT_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZQ_FAULT_ALLOCATOR 0
#endif
#endif
#if !defined(ZQ_FAULT_ALLOCATOR)
#define ZQ_FAULT_ALLOCATOR 1
#endif

namespace zqfault {
namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::int64_t> g_count{0};
std::atomic<std::int64_t> g_failAt{0};

// Code ranges of the libraries whose allocations are never failed (see SpareLibrary).
struct Range {
    std::uintptr_t start;
    std::uintptr_t end;
};
constexpr int kMaxRanges = 16;
Range g_spared[kMaxRanges];
std::atomic<int> g_sparedCount{0};

// Called for each loaded object; returning 0 continues the walk. The name matches as a substring
// of the path, and once the table is full further segments are ignored.
int CollectRanges(dl_phdr_info* info, std::size_t, void* name) {
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, static_cast<const char*>(name)) == nullptr) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const int count = g_sparedCount.load();
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0 || count == kMaxRanges) continue;
        g_spared[count] = {info->dlpi_addr + segment.p_vaddr, info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
        // The count is published after the entry is filled, so a thread that reads the new count
        // in Spared also sees the range.
        g_sparedCount.store(count + 1, std::memory_order_release);
    }
    return 0;
}

// Only the immediate caller is judged: memory requested through operator new is attributed to the
// C++ runtime that calls malloc.
bool Spared(const void* caller) {
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    const int count = g_sparedCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (address >= g_spared[i].start && address < g_spared[i].end) return true;
    }
    return false;
}

}  // namespace

std::atomic<std::int64_t> g_live{0};

// Where a debugger stops to see who asked for the failed allocation.
__attribute__((noinline)) void AllocationFailed() { asm volatile(""); }

// Whether this allocation, asked for from `caller`, is the one to fail.
bool FailThisOne(const void* caller) {
    if (!g_armed.load(std::memory_order_acquire)) return false;
    if (Spared(caller)) return false;
    // Disarmed and spared requests have returned by now and use up no number. With failAt 3, the
    // first two succeed, the third fails and the fourth succeeds again.
    const std::int64_t n = g_count.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (n != g_failAt.load(std::memory_order_relaxed)) return false;
    AllocationFailed();
    return true;
}

void Born(void* p) {
    if (p != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
}

void SpareLibrary(const char* name) { dl_iterate_phdr(CollectRanges, const_cast<char*>(name)); }

// Arming comes last, so a thread that sees the flag also sees the new target and the reset count.
// A failAt of 0 fails nothing and merely counts.
void ArmAllocator(std::int64_t failAt) {
    g_failAt.store(failAt);
    g_count.store(0);
    g_armed.store(true, std::memory_order_release);
}

// Returns how many requests were counted, the failed one included, which gives the range of failAt
// values worth trying for the same work.
std::int64_t DisarmAllocator() {
    g_armed.store(false, std::memory_order_release);
    return g_count.load();
}

std::int64_t LiveBlocks() { return g_live.load(); }

bool FailingAllocatorActive() { return ZQ_FAULT_ALLOCATOR != 0; }

}  // namespace zqfault

#if ZQ_FAULT_ALLOCATOR
// The C library's own allocator, which the replacement below forwards to (glibc supports
// replacing the malloc family in the program this way). Each allocation is judged by the
// address it was asked for from.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
void free(void* block);

static void* AllocateFor(std::size_t size, const void* caller) {
    if (zqfault::FailThisOne(caller)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = __libc_malloc(size);
    zqfault::Born(p);
    return p;
}

static void* AlignedFor(std::size_t alignment, std::size_t size, const void* caller) {
    if (zqfault::FailThisOne(caller)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = __libc_memalign(alignment, size);
    zqfault::Born(p);
    return p;
}

// The return address is taken here and not in AllocateFor, where it could be an address within
// this file.
void* malloc(std::size_t size) { return AllocateFor(size, __builtin_return_address(0)); }

void* calloc(std::size_t count, std::size_t size) {
    if (zqfault::FailThisOne(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = __libc_calloc(count, size);
    zqfault::Born(p);
    return p;
}

// A null block acts as malloc and a size of 0 as free, each adjusting the live count. A true
// resize leaves the count alone, and when it is made to fail the old block stays valid and owned
// by the caller.
void* realloc(void* block, std::size_t size) {
    if (block == nullptr) return AllocateFor(size, __builtin_return_address(0));
    if (size == 0) {
        free(block);
        return nullptr;
    }
    if (zqfault::FailThisOne(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}

void free(void* block) {
    // Null was never counted by Born, so it must not lower the live count.
    if (block == nullptr) return;
    zqfault::g_live.fetch_sub(1, std::memory_order_relaxed);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return AlignedFor(alignment, size, __builtin_return_address(0));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return AlignedFor(alignment, size, __builtin_return_address(0));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = AlignedFor(alignment, size, __builtin_return_address(0));
    // This function reports failure by its return value and leaves *out untouched.
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t size) { return AlignedFor(4096, size, __builtin_return_address(0)); }
void* pvalloc(std::size_t size) {
    // Rounds up to whole 4096-byte pages: 5000 becomes 8192, and 4096 stays 4096.
    return AlignedFor(4096, (size + 4095) & ~std::size_t{4095}, __builtin_return_address(0));
}
}
#endif
