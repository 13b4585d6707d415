// Message-only windows: they exist to receive posted messages.
#include <new>

#include "user_queues.h"
#include "winapi/kernel.h"

WINAPI_EXPORT HWND WINAPI CreateWindowExW(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int,
                                          HWND hWndParent, HMENU, HINSTANCE, LPVOID) {
    if (hWndParent != HWND_MESSAGE) {
        // Only message-only windows exist here: there is no screen to show others on.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    try {
        return winapi::RegisterWindow();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

WINAPI_EXPORT BOOL WINAPI DestroyWindow(HWND hWnd) {
    return winapi::UnregisterWindow(hWnd) ? TRUE : FALSE;
}

WINAPI_EXPORT BOOL WINAPI IsWindow(HWND hWnd) {
    return winapi::FindWindowRecord(hWnd) ? TRUE : FALSE;
}
