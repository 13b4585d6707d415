/*
 * Keeps one table of windows for the whole process and one lazily made queue per thread. A
 * window's record shares its creator's queue, which is how another thread that looks up the handle
 * can post to it. The thread's own list of handles serves to remove its windows from the table
 * when it exits. A queue lives on while a record or a caller still holds it.
 */
#include "user_queues.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "handle_table.h"
#include "never_destroyed.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// Never destroyed: thread-exit clean-up may run after static destructors.
HandleTable<WindowRecord>& Windows() {
    static NeverDestroyed<HandleTable<WindowRecord>> table(kWindowTag);
    return table.Get();
}

// What a thread holds: its queue and its windows, destroyed with the thread as Windows
// destroys a thread's windows when it ends.
struct ThreadState {
    std::shared_ptr<ThreadQueue> queue;
    std::vector<HWND> windows;
    ~ThreadState() {
        for (HWND window : windows) Windows().Remove(window);
    }
};

ThreadState& CurrentThread() {
    thread_local ThreadState state;
    return state;
}

}  // namespace

std::shared_ptr<ThreadQueue> CurrentThreadQueue() {
    ThreadState& state = CurrentThread();
    if (!state.queue) state.queue = std::make_shared<ThreadQueue>();
    return state.queue;
}

HWND RegisterWindow() {
    auto record = std::make_shared<WindowRecord>();
    record->owner = std::this_thread::get_id();
    record->queue = CurrentThreadQueue();
    ThreadState& state = CurrentThread();
    // Room is made before the handle enters the table, so the push_back below cannot throw and
    // leave a window that no thread would remove at exit.
    state.windows.reserve(state.windows.size() + 1);
    HWND window = static_cast<HWND>(Windows().Add(std::move(record)));
    state.windows.push_back(window);
    return window;
}

std::shared_ptr<WindowRecord> FindWindowRecord(HWND window) {
    if (window == nullptr) return nullptr;
    return Windows().Find(window);
}

bool UnregisterWindow(HWND window) {
    std::shared_ptr<WindowRecord> record = FindWindowRecord(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (record->owner != std::this_thread::get_id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The table entry goes first, so later lookups fail. The record held here keeps the queue
    // reachable for the purge below.
    Windows().Remove(window);
    ThreadState& state = CurrentThread();
    state.windows.erase(std::remove(state.windows.begin(), state.windows.end(), window),
                        state.windows.end());
    {
        std::lock_guard<std::mutex> lock(record->queue->mutex);
        auto& messages = record->queue->messages;
        messages.erase(std::remove_if(messages.begin(), messages.end(),
                                      [window](const MSG& m) { return m.hwnd == window; }),
                       messages.end());
    }
    return true;
}

DWORD MessageTime() {
    // The clock starts at the first call, whose result is therefore about 0. The cast wraps after
    // 2^32 ms, roughly 49.7 days.
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace winapi
