#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

namespace fcnv {

namespace {

constexpr UINT kProgressMessage = WM_APP + 1;  // wParam 0, lParam the percentage
constexpr UINT kFinishedMessage = WM_APP + 2;  // posted by the worker when the operation returned
constexpr int kBarWidth = 30;
constexpr auto kTick = std::chrono::milliseconds(100);

// A message-only window of the calling thread, destroyed with its owner. Its class is one
// every Windows system registers.
class MessageWindow {
public:
    MessageWindow()
        : window_(CreateWindowExW(0, WIDE("STATIC"), WIDE(""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~MessageWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    HWND Get() const { return window_; }

private:
    HWND window_;
};

// One line on standard error: a bar with its percentage, or a spinner.
class Display {
public:
    Display(const char* label, ProgressStyle style) : label_(label), style_(style) {}

    void Percent(LPARAM value) {
        const int percent = static_cast<int>(std::clamp<LPARAM>(value, 0, 100));
        if (percent == percent_) return;
        percent_ = percent;
        Draw();
    }
    void Tick() {
        ++frame_;
        Draw();
    }
    void Draw() const {
        if (style_ == ProgressStyle::kSpinner) {
            static const char kFrames[] = {'|', '/', '-', '\\'};
            std::fprintf(stderr, "\r%s %c", label_, kFrames[frame_ % 4]);
        } else {
            const int filled = percent_ < 0 ? 0 : percent_ * kBarWidth / 100;
            const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                    std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
            std::fprintf(stderr, "\r%s [%s] %3d%%", label_, bar.c_str(), percent_ < 0 ? 0 : percent_);
        }
        std::fflush(stderr);
    }
    // Clears the line, so that a finished run leaves nothing behind.
    void Erase() const {
        std::fputs("\r\x1b[2K", stderr);
        std::fflush(stderr);
    }

private:
    const char* label_;
    ProgressStyle style_;
    int percent_ = -1;
    unsigned frame_ = 0;
};

// The operation stays on this thread (the batch job's parallel runtime then keeps its
// workers with the main thread); a second thread turns the spinner until it returns.
FcnvResult RunWithSpinner(const char* label, const ProgressOperation& operation) {
    Display display(label, ProgressStyle::kSpinner);
    display.Draw();
    std::atomic<bool> finished{false};
    std::thread spinner([&] {
        while (!finished.load()) {
            std::this_thread::sleep_for(kTick);
            if (!finished.load()) display.Tick();
        }
    });
    FcnvResult result = FCNV_OK;
    try {
        result = operation(nullptr, 0);
    } catch (...) {
        result = FCNV_E_OUT_OF_MEMORY;
    }
    finished.store(true);
    spinner.join();
    display.Erase();
    return result;
}

// The operation runs on a worker thread and posts its notices to a window of this thread,
// which pumps the window's queue and draws the bar.
FcnvResult RunWithBar(const char* label, const ProgressOperation& operation) {
    MessageWindow window;
    if (window.Get() == nullptr) return operation(nullptr, 0);

    Display display(label, ProgressStyle::kBar);
    display.Draw();
    std::atomic<bool> finished{false};
    FcnvResult result = FCNV_OK;
    std::thread worker([&] {
        try {
            result = operation(window.Get(), kProgressMessage);
        } catch (...) {
            result = FCNV_E_OUT_OF_MEMORY;
        }
        finished.store(true);
        PostMessageW(window.Get(), kFinishedMessage, 0, 0);
    });

    // Drain the queue, then wait a tick. The flag is set after the worker's last post, so a
    // drain after seeing it has every notice even if the finishing message were lost.
    auto drain = [&] {
        bool finishedMessage = false;
        MSG message;
        while (PeekMessageW(&message, window.Get(), 0, 0, PM_REMOVE)) {
            if (message.message == kProgressMessage) display.Percent(message.lParam);
            if (message.message == kFinishedMessage) finishedMessage = true;
        }
        return finishedMessage;
    };
    for (;;) {
        if (drain()) break;
        if (finished.load()) {
            drain();
            break;
        }
        std::this_thread::sleep_for(kTick);
    }
    worker.join();
    display.Erase();
    return result;
}

}  // namespace

FcnvResult RunWithProgress(const char* label, ProgressStyle style, const ProgressOperation& operation) {
    if (!isatty(STDERR_FILENO)) return operation(nullptr, 0);
    try {
        return style == ProgressStyle::kSpinner ? RunWithSpinner(label, operation) : RunWithBar(label, operation);
    } catch (const std::system_error&) {
        // No thread to be had: the operation runs here, without a display. It has not
        // started yet, since a thread is made before it is called.
        std::fputs("\r\x1b[2K", stderr);
        return operation(nullptr, 0);
    }
}

}  // namespace fcnv
