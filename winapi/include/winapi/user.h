// User services of the platform layer: message-only windows with a message queue per
// thread (how a host receives progress), the process's module handle, and loading BMP files
// as GDI bitmaps.
#pragma once

#include "winapi/types.h"

#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif

struct HMENU__;
typedef HMENU__* HMENU;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

// The parent that makes a window message-only.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)

#define WM_NULL 0x0000
#define WM_QUIT 0x0012
#define WM_USER 0x0400
#define WM_APP 0x8000

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Message-only windows: the parent must be HWND_MESSAGE; the class name is not checked.
// The window belongs to the creating thread, and messages posted to it go to that thread's
// queue. A thread's windows are destroyed when the thread ends.
WINAPI_EXPORT HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName,
                                          LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                                          int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                          HINSTANCE hInstance, LPVOID lpParam);
// Only the owning thread may destroy a window; its messages still queued are dropped.
WINAPI_EXPORT BOOL WINAPI DestroyWindow(HWND hWnd);
WINAPI_EXPORT BOOL WINAPI IsWindow(HWND hWnd);

// Appends to the queue of the window's thread and returns at once. A null window posts a
// thread message to the calling thread. FALSE with ERROR_INVALID_WINDOW_HANDLE when the
// window does not exist.
WINAPI_EXPORT BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT void WINAPI PostQuitMessage(int nExitCode);
// Filter: hWnd null takes every message of the thread, (HWND)-1 only thread messages;
// wMsgFilterMin = wMsgFilterMax = 0 takes every message number.
WINAPI_EXPORT BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                       UINT wMsgFilterMax, UINT wRemoveMsg);
// Waits for a message: 0 for WM_QUIT, -1 for a bad window filter, otherwise non-zero.
WINAPI_EXPORT BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                                      UINT wMsgFilterMax);

// Images. Only bitmaps loaded from BMP files are supported: IMAGE_BITMAP with
// LR_LOADFROMFILE; LR_MONOCHROME gives a 1-bit bitmap (black and white by luminance),
// LR_CREATEDIBSECTION keeps the file's depth. The width and height must be 0 (the file's
// size). Anything else fails and returns null.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_CREATEDIBSECTION 0x00002000

WINAPI_EXPORT HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy,
                                       UINT fuLoad);
