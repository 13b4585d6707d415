// The loops' threads on POSIX: the calling thread starts the team, whose workers the
// parallel runtime keeps for the process's life.
#include "batch/parallel_loop.h"

namespace zq {

void RunOnLoopThread(const std::function<void()>& loop) { loop(); }

void NoteLoopThread() {}

}  // namespace zq
