// GlobalMemoryStatusEx: the physical memory figures of memory_limits.h; the page file and
// address-space figures are the physical ones, which is what a process here can count on.
#include "export_guard.h"
#include "memory_limits.h"
#include "winapi/kernel.h"

WINAPI_EXPORT BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
    if (lpBuffer == nullptr || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    winapi::MemoryFigures figures;
    const bool read = winapi::GuardExport(false, [&] {
        figures = winapi::ReadMemoryFigures("");
        return true;
    });
    if (!read) return FALSE;
    if (figures.total == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    lpBuffer->dwMemoryLoad = static_cast<DWORD>(100 - figures.available * 100 / figures.total);
    lpBuffer->ullTotalPhys = lpBuffer->ullTotalPageFile = lpBuffer->ullTotalVirtual = figures.total;
    lpBuffer->ullAvailPhys = lpBuffer->ullAvailPageFile = lpBuffer->ullAvailVirtual = figures.available;
    lpBuffer->ullAvailExtendedVirtual = 0;
    return TRUE;
}
