// The batch job's fork-join loops: OpenMP, static schedule, on a thread count of the job's.
#pragma once

#include <cstdint>
#include <functional>

namespace zq {

// Runs body(i) for every i from 0 to count - 1 on `threads` threads, in contiguous blocks in
// order (OpenMP's static schedule). The body must not throw. When it returns, every thread
// the parallel runtime ran the loop on is done with it; on Windows they have ended too (see
// RunOnLoopThread).
void ParallelFor(std::int32_t count, int threads, const std::function<void(std::int32_t)>& body);

// Runs `loop` (a parallel region and its team) where the team's threads can be waited for,
// one file per platform. On Windows: on a thread made for it, after whose end the loop's
// worker threads end too, and they are waited for. The parallel runtime keeps a team's
// workers until the thread that started it ends and lets them end on their own; should that
// be a thread of the host's which ends just before the process exits, the exit can meet
// workers still ending and hang in the runtime's detach. Elsewhere: on the calling thread.
void RunOnLoopThread(const std::function<void()>& loop);

// Called by every thread of a loop's team: notes the thread, so that RunOnLoopThread can
// wait for its end (nothing on POSIX). Never throws.
void NoteLoopThread();

}  // namespace zq
