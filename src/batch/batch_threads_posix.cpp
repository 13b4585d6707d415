// A worker's address space on POSIX: its stack, at the thread library's default size, and
// on 64-bit systems the C library's allocator arena, which reserves 64 MiB per thread.
#include <pthread.h>

#include "batch/batch_threads.h"

namespace zq {

std::uint64_t WorkerAddressSpaceBytes() {
    std::uint64_t stack = std::uint64_t{8} << 20;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        std::size_t size = 0;
        if (pthread_attr_getstacksize(&attributes, &size) == 0 && size != 0) stack = size;
        pthread_attr_destroy(&attributes);
    }
    const std::uint64_t arena = sizeof(void*) >= 8 ? std::uint64_t{64} << 20 : std::uint64_t{1} << 20;
    return stack + arena;
}

}  // namespace zq
