// POSIX: the peak resident set getrusage reports.
#include <sys/resource.h>

#include "peak_memory.h"

namespace fcnv {

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace fcnv
