// Windows: the peak working set of the process.
#include <windows.h>
#include <psapi.h>

#include "peak_memory.h"

namespace fcnv {

long PeakResidentKilobytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace fcnv
