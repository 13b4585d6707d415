// Message-only windows: they exist to receive posted messages.
#include "export_guard.h"
#include "user_queues.h"
#include "winapi/kernel.h"

WINAPI_EXPORT HWND WINAPI CreateWindowExW(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int,
                                          HWND hWndParent, HMENU, HINSTANCE, LPVOID) {
    if (hWndParent != HWND_MESSAGE) {
        // Only message-only windows exist here: there is no screen to show others on.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return winapi::GuardExport<HWND>(nullptr, [&]() -> HWND {
        return winapi::RegisterWindow();
    });
}

WINAPI_EXPORT BOOL WINAPI DestroyWindow(HWND hWnd) {
    return winapi::UnregisterWindow(hWnd) ? TRUE : FALSE;
}

WINAPI_EXPORT BOOL WINAPI IsWindow(HWND hWnd) {
    return winapi::FindWindowRecord(hWnd) ? TRUE : FALSE;
}
