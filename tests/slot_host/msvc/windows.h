// The kernel functions the slot host calls, declared for a host built with Microsoft's ABI
// and no C++ runtime or SDK; they link against the system's kernel32 import library.
#pragma once

// Gives the slot host the types, constants and imports its calls name, matching the binary
// interface of kernel32. On 32-bit x86 a __stdcall symbol carries the byte size of its parameters,
// so changing a parameter's width breaks the link.
typedef wchar_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef unsigned long DWORD;
typedef unsigned int UINT;
typedef int BOOL;
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
// An unsigned long has 32 bits under Microsoft's ABI, which matches the system's SIZE_T on 32-bit
// targets.
typedef unsigned long SIZE_T;
struct HINSTANCE__;
typedef HINSTANCE__* HMODULE;
struct HWND__;
typedef HWND__* HWND;
typedef int(__stdcall* FARPROC)();

#define WINAPI __stdcall
#define GENERIC_WRITE 0x40000000ul
#define CREATE_ALWAYS 2ul
#define FILE_ATTRIBUTE_NORMAL 0x80ul
// With this flag the handle GlobalAlloc returns is itself the block's address.
#define GMEM_FIXED 0u
// CreateFileW reports failure with this value, not with null, so a null test would miss it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))

extern "C" {
__declspec(dllimport) HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, void* security,
                                                DWORD disposition, DWORD flags, HANDLE pattern);
__declspec(dllimport) BOOL WINAPI WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written,
                                            void* overlapped);
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE object);
__declspec(dllimport) HMODULE WINAPI LoadLibraryW(LPCWSTR name);
__declspec(dllimport) FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T size);
__declspec(dllimport) void* WINAPI GlobalLock(HGLOBAL block);
__declspec(dllimport) BOOL WINAPI GlobalUnlock(HGLOBAL block);
__declspec(dllimport) HGLOBAL WINAPI GlobalFree(HGLOBAL block);
__declspec(dllimport) LPWSTR WINAPI GetCommandLineW();
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(UINT code);
}
