// A worker's address space on Windows: its stack reservation (the program's default, 2 MiB
// for MinGW programs) with room to spare; the process heap is shared by all threads.
#include "batch/batch_threads.h"

namespace zq {

std::uint64_t WorkerAddressSpaceBytes() { return std::uint64_t{4} << 20; }

}  // namespace zq
