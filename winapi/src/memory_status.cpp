// GlobalMemoryStatusEx: the physical memory figures of memory_limits.h, which the page file
// figures repeat (what a process here can count on), and the process's address space as
// Windows gives it: the total it may map (here RLIMIT_AS, where one is set) and what is left.
#include "export_guard.h"
#include "memory_limits.h"
#include "winapi/kernel.h"

WINAPI_EXPORT BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
    if (lpBuffer == nullptr || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    winapi::MemoryFigures figures;
    winapi::AddressSpaceFigures space;
    const bool read = winapi::GuardExport(false, [&] {
        figures = winapi::ReadMemoryFigures("");
        space = winapi::ReadAddressSpaceFigures("");
        return true;
    });
    if (!read) return FALSE;
    if (figures.total == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    lpBuffer->dwMemoryLoad = static_cast<DWORD>(100 - figures.available * 100 / figures.total);
    lpBuffer->ullTotalPhys = lpBuffer->ullTotalPageFile = figures.total;
    lpBuffer->ullAvailPhys = lpBuffer->ullAvailPageFile = figures.available;
    lpBuffer->ullTotalVirtual = space.total;
    lpBuffer->ullAvailVirtual = space.available;
    lpBuffer->ullAvailExtendedVirtual = 0;
    return TRUE;
}
