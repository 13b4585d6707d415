// Message-only windows and the message queue of each thread. A window belongs to the thread
// that created it; messages posted to it go to that thread's queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "winapi/types.h"
#include "winapi/user.h"

namespace winapi {

struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<MSG> messages;
    bool quitPosted = false;
    int quitCode = 0;
};

struct WindowRecord {
    std::thread::id owner;
    std::shared_ptr<ThreadQueue> queue;
};

// The calling thread's queue, created on first use.
std::shared_ptr<ThreadQueue> CurrentThreadQueue();

// Registers a window of the calling thread.
HWND RegisterWindow();
// The window's record, or null when the window does not exist.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND window);
// Removes a window of the calling thread; false (last error set) when it is not a window or
// belongs to another thread.
bool UnregisterWindow(HWND window);

// Milliseconds since an arbitrary start, for MSG.time.
DWORD MessageTime();

}  // namespace winapi
