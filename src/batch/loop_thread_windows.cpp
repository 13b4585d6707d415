// The loops' threads on Windows: each loop runs on a thread of its own, and the call returns
// once that thread and every worker of its team have ended, so no thread of the parallel
// runtime is still ending when a host's process exits.
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/parallel_loop.h"
#include "winapi.h"

namespace zq {
namespace {

// How long the end of a loop's workers is waited for at most; they end at once after the
// loop thread, so this only bounds a runtime that keeps them.
constexpr DWORD kWorkerEndMilliseconds = 10000;

// The threads of the running loop's team, each as a handle that can be waited for.
struct LoopThreads {
    std::mutex lock;
    std::vector<DWORD> ids;
    std::vector<HANDLE> handles;
};

LoopThreads& Noted() {
    static LoopThreads threads;
    return threads;
}

// Waits for every noted thread to end (within the bound, or not at all) and forgets them.
void ForgetNotedThreads(bool waitForEnd) {
    LoopThreads& noted = Noted();
    const std::lock_guard<std::mutex> guard(noted.lock);
    const DWORD start = GetTickCount();
    for (HANDLE thread : noted.handles) {
        const DWORD spent = GetTickCount() - start;
        if (waitForEnd)
            WaitForSingleObject(thread, spent < kWorkerEndMilliseconds ? kWorkerEndMilliseconds - spent : 0);
        CloseHandle(thread);
    }
    noted.handles.clear();
    noted.ids.clear();
}

}  // namespace

void RunOnLoopThread(const std::function<void()>& loop) {
    bool ownThread = true;
    try {
        std::thread thread([&loop]() { loop(); });
        thread.join();
    } catch (const std::system_error&) {
        // No thread to be had: the loop runs here, and its team stays this thread's.
        ownThread = false;
        loop();
    }
    ForgetNotedThreads(ownThread);
}

void NoteLoopThread() {
    LoopThreads& noted = Noted();
    const DWORD id = GetCurrentThreadId();
    try {
        const std::lock_guard<std::mutex> guard(noted.lock);
        for (DWORD known : noted.ids) {
            if (known == id) return;
        }
        HANDLE thread = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                             SYNCHRONIZE, FALSE, 0))
            return;
        try {
            noted.ids.push_back(id);
            noted.handles.push_back(thread);
        } catch (...) {
            if (noted.handles.size() < noted.ids.size()) noted.ids.pop_back();
            CloseHandle(thread);
        }
    } catch (...) {
        // Not noted (no memory, or no lock): the loop's end is then not waited for.
    }
}

}  // namespace zq
