// Posting and retrieving messages. Posting only appends to the target thread's queue and
// wakes it; it never waits for the message to be handled.
#include "export_guard.h"
#include "user_queues.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// As a filter value, -1 selects the messages whose hwnd is null, the ones PostMessageW queues when
// it is called without a window. A null filter instead accepts both kinds.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// Appends to the queue; throws std::bad_alloc when memory runs out.
void Post(ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = MessageTime();
    {
        // The lock covers just the append, and the wake-up follows after it is released, so a
        // woken GetMessageW does not at once block on a mutex still held here.
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.messages.push_back(msg);
    }
    queue.arrived.notify_all();
}

// Both bounds 0 switch the number filter off. Otherwise the range is inclusive at both ends: 0x100
// to 0x109 accepts 0x109, while 5 to 0 accepts nothing.
bool Matches(const MSG& msg, HWND filter, UINT first, UINT last) {
    if (filter == kThreadMessagesOnly) {
        if (msg.hwnd != nullptr) return false;
    } else if (filter != nullptr && msg.hwnd != filter) {
        return false;
    }
    if (first == 0 && last == 0) return true;
    return msg.message >= first && msg.message <= last;
}

// Takes (or copies) the first matching message; the queue's lock is held. Messages of
// windows destroyed since they were posted are dropped on the way. WM_QUIT comes when no
// posted message matches, whatever the filter.
bool Retrieve(ThreadQueue& queue, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    for (auto it = queue.messages.begin(); it != queue.messages.end();) {
        if (it->hwnd != nullptr && !FindWindowRecord(it->hwnd)) {
            // This happens even when remove is false, so a mere peek can shorten the queue. erase
            // returns the next element, hence the continue without stepping the iterator.
            it = queue.messages.erase(it);
            continue;
        }
        if (Matches(*it, filter, first, last)) {
            *out = *it;
            if (remove) queue.messages.erase(it);
            return true;
        }
        ++it;
    }
    // Quit is a flag and not a queue entry, which lets messages posted after it still come out
    // first. Several PostQuitMessage calls before retrieval merge into one WM_QUIT with the last
    // exit code.
    if (queue.quitPosted) {
        MSG msg{};
        msg.message = WM_QUIT;
        msg.wParam = static_cast<WPARAM>(queue.quitCode);
        msg.time = MessageTime();
        *out = msg;
        if (remove) queue.quitPosted = false;
        return true;
    }
    return false;
}

bool ValidFilter(HWND filter) {
    return filter == nullptr || filter == kThreadMessagesOnly || FindWindowRecord(filter);
}

}  // namespace
}  // namespace winapi

using winapi::ThreadQueue;

WINAPI_EXPORT BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return winapi::GuardExport<BOOL>(FALSE, [&]() -> BOOL {
        if (hWnd == nullptr) {
            winapi::Post(*winapi::CurrentThreadQueue(), nullptr, Msg, wParam, lParam);
            return TRUE;
        }
        std::shared_ptr<winapi::WindowRecord> record = winapi::FindWindowRecord(hWnd);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // The record holds a shared reference to the queue, so the append is valid even if the
        // window or its thread ends after the lookup. Such a late message is dropped by Retrieve.
        winapi::Post(*record->queue, hWnd, Msg, wParam, lParam);
        return TRUE;
    });
}

WINAPI_EXPORT void WINAPI PostQuitMessage(int nExitCode) {
    winapi::GuardExport([&] {
        std::shared_ptr<ThreadQueue> queue = winapi::CurrentThreadQueue();
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            queue->quitPosted = true;
            queue->quitCode = nExitCode;
        }
        queue->arrived.notify_all();
    });
}

WINAPI_EXPORT BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                       UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (lpMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!winapi::ValidFilter(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return winapi::GuardExport<BOOL>(FALSE, [&]() -> BOOL {
        // Declared before the lock so that the mutex is released before this reference to the
        // queue goes.
        std::shared_ptr<ThreadQueue> queue = winapi::CurrentThreadQueue();
        std::lock_guard<std::mutex> lock(queue->mutex);
        return winapi::Retrieve(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax,
                                (wRemoveMsg & PM_REMOVE) != 0)
                   ? TRUE
                   : FALSE;
    });
}

WINAPI_EXPORT BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                      UINT wMsgFilterMax) {
    if (lpMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // 0 already means WM_QUIT here, so errors need the third value -1.
        return -1;
    }
    return winapi::GuardExport<BOOL>(-1, [&]() -> BOOL {
        std::shared_ptr<ThreadQueue> queue = winapi::CurrentThreadQueue();
        std::unique_lock<std::mutex> lock(queue->mutex);
        for (;;) {
            // Checked again after each wake-up, because the window may have been destroyed while
            // the lock was released.
            if (!winapi::ValidFilter(hWnd)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return -1;
            }
            if (winapi::Retrieve(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
                // The test is on the message number, so a WM_QUIT sent through PostMessageW also
                // returns FALSE.
                return lpMsg->message == WM_QUIT ? FALSE : TRUE;
            }
            // Waiting releases the mutex, which lets Post append. A wake-up without a matching
            // message just goes round the loop again.
            queue->arrived.wait(lock);
        }
    });
}
