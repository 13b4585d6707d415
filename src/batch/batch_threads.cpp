#include "batch/batch_threads.h"

#include <omp.h>

namespace zq {

int BatchThreadCount(std::int32_t /*count*/) { return omp_get_max_threads(); }

}  // namespace zq
