// Message-only windows and the message queue of each thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "winapi.h"

namespace {

// Checks message-only windows and the message queue that each thread has for itself. The tests
// create windows, post to them and take the messages out again with PeekMessageW or GetMessageW,
// comparing order, parameters and error codes. Messages belong to the thread that created the
// window, so posting works from any thread while reading and destroying are done by the owner.
// Tests share the queue of the thread they run on, so each one leaves it empty for the next.
HWND NewWindow() {
    return CreateWindowExW(0, u"ZqProgress", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Every message queued for the filter, taken out in order.
std::vector<MSG> Drain(HWND filter) {
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessageW(&msg, filter, 0, 0, PM_REMOVE)) out.push_back(msg);
    return out;
}

TEST(MessageWindows, CreatedWindowExistsUntilDestroyed) {
    HWND window = NewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    // Resets the error, so that the code read below comes from the second destruction.
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(MessageWindows, OnlyMessageOnlyWindowsAreMade) {
    // The parent is null here instead of HWND_MESSAGE, which asks for an ordinary window.
    EXPECT_EQ(CreateWindowExW(0, u"X", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST(MessageWindows, UnknownHandlesAreNotWindows) {
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x1234)));
    // HWND_MESSAGE is a marker passed as the parent at creation, not a window.
    EXPECT_FALSE(IsWindow(HWND_MESSAGE));
}

TEST(PostMessage, PostedMessagesArriveInOrderWithTheirParameters) {
    HWND window = NewWindow();
    ASSERT_NE(window, nullptr);
    for (int percent : {0, 25, 50, 75, 100}) {
        ASSERT_TRUE(PostMessageW(window, WM_APP + 7, 0, percent));
    }
    const std::vector<MSG> messages = Drain(window);
    ASSERT_EQ(messages.size(), 5u);
    const int expected[] = {0, 25, 50, 75, 100};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].hwnd, window);
        EXPECT_EQ(messages[i].message, static_cast<UINT>(WM_APP + 7));
        EXPECT_EQ(messages[i].wParam, 0u);
        EXPECT_EQ(messages[i].lParam, expected[i]);
    }
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    DestroyWindow(window);
}

TEST(PostMessage, ToAWindowThatDoesNotExistFails) {
    HWND window = NewWindow();
    ASSERT_TRUE(DestroyWindow(window));
    // Three kinds of bad target: a handle that was valid until now, one that was made up, and the
    // marker for message-only parents.
    for (HWND target : {window, reinterpret_cast<HWND>(0x7777), HWND_MESSAGE}) {
        SetLastError(0);
        EXPECT_FALSE(PostMessageW(target, WM_USER, 1, 2));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
}

TEST(PostMessage, DestroyingAWindowDropsItsQueuedMessages) {
    HWND kept = NewWindow();
    HWND gone = NewWindow();
    ASSERT_TRUE(PostMessageW(gone, WM_USER, 0, 1));
    ASSERT_TRUE(PostMessageW(kept, WM_USER, 0, 2));
    ASSERT_TRUE(DestroyWindow(gone));
    // The filter is null, so a message left behind for the destroyed window would be taken out and
    // counted too.
    const std::vector<MSG> messages = Drain(nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].hwnd, kept);
    DestroyWindow(kept);
}

TEST(PeekMessage, NoRemoveLeavesTheMessageAndFiltersSelect) {
    HWND a = NewWindow();
    HWND b = NewWindow();
    ASSERT_TRUE(PostMessageW(a, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageW(b, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostMessageW(a, WM_USER + 3, 0, 0));
    MSG msg;
    // The first message in the queue is for a, so the filter has to skip it. It stays queued, and
    // so does the one found here.
    ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    // Equal limits select a single message number, which takes the third message ahead of the two
    // older ones.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a);
    const std::vector<MSG> rest = Drain(nullptr);
    // The two that remain keep their order, including the one that was only looked at.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(rest[1].message, static_cast<UINT>(WM_USER + 2));
    SetLastError(0);
    // An unknown window is an error, which the error code tells apart from an empty queue.
    EXPECT_FALSE(PeekMessageW(&msg, reinterpret_cast<HWND>(0x5555), 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(PostMessage, NullWindowPostsAThreadMessage) {
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 9, 3, 4));
    MSG msg;
    // A window of -1 selects only messages posted without a window.
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0,
                             PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
    EXPECT_EQ(msg.lParam, 4);
}

// A message posted from another thread goes to the queue of the window's thread, not the
// poster's; the poster never waits for it to be taken.
TEST(PostMessage, QueuesBelongToTheCreatingThread) {
    HWND window = NewWindow();
    HWND otherWindow = nullptr;
    // Starts as true, so the check passes only if the thread has really looked into its queue.
    bool otherSawMine = true;
    std::thread poster([&] {
        // The owner is waiting in join and reads nothing during these posts, so a post that waited
        // for its message to be taken would hang the test.
        for (int i = 0; i < 100; ++i) PostMessageW(window, WM_USER, 0, i);
        MSG msg;
        // Looks into the poster's own queue. This has to come before the thread posts to its own
        // window, or it would find that message.
        otherSawMine = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
        otherWindow = NewWindow();
        PostMessageW(otherWindow, WM_USER + 1, 0, 0);
        // Not the owner: refused.
        EXPECT_FALSE(DestroyWindow(window));
    });
    // The join comes first because the thread writes otherSawMine and otherWindow, which are read
    // below.
    poster.join();
    EXPECT_FALSE(otherSawMine);
    const std::vector<MSG> messages = Drain(nullptr);
    // Exactly 100 also shows that the message for the other thread's window did not land in this
    // queue.
    ASSERT_EQ(messages.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(messages[i].lParam, i);
    // The other thread has ended: its window is gone with it.
    EXPECT_FALSE(IsWindow(otherWindow));
    DestroyWindow(window);
}

TEST(GetMessage, WaitsForAMessageFromAnotherThread) {
    HWND window = NewWindow();
    std::thread poster([window] { PostMessageW(window, WM_USER + 5, 0, 42); });
    MSG msg;
    // The post may come before or after this call; GetMessageW waits if the queue is still empty.
    ASSERT_EQ(GetMessageW(&msg, window, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_EQ(msg.lParam, 42);
    poster.join();
    DestroyWindow(window);
}

TEST(GetMessage, QuitEndsTheLoopAfterPostedMessages) {
    HWND window = NewWindow();
    PostMessageW(window, WM_USER, 0, 1);
    PostQuitMessage(3);
    MSG msg;
    // The message posted before the quit request is delivered first. The next call reports the
    // quit by returning FALSE, with the exit code in wParam.
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.lParam, 1);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // An error gives -1, which is not FALSE, so a loop that only tests for non-zero would take it
    // for a message.
    EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x9999), 0, 0), -1);
    DestroyWindow(window);
}

// The executable's handle reaches what the program is linked with, the platform layer too.
TEST(ModuleHandle, NullNamesTheExecutable) {
    HMODULE self = GetModuleHandleW(nullptr);
    ASSERT_NE(self, nullptr);
    // The lookup by name has to give the same address that the program itself calls.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(self, "GetModuleHandleW")), reinterpret_cast<void*>(&GetModuleHandleW));
    EXPECT_EQ(GetProcAddress(self, "NoFunctionOfThisName"), nullptr);
}

}  // namespace
