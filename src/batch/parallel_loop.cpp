#include "batch/parallel_loop.h"

namespace zq {

void ParallelFor(std::int32_t count, int threads, const std::function<void(std::int32_t)>& body) {
    if (count < 1) return;
    RunOnLoopThread([&]() {
#pragma omp parallel num_threads(threads)
        {
            NoteLoopThread();
#pragma omp for schedule(static)
            for (std::int32_t i = 0; i < count; ++i) body(i);
        }
    });
}

}  // namespace zq
