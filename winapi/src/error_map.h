// The one table from POSIX errno values to the Windows error codes callers expect.
#pragma once

#include "winapi/types.h"

namespace winapi {

DWORD ErrorFromErrno(int error);

// Sets the thread's last error from errno and returns FALSE-like 0 for chaining.
void SetLastErrorFromErrno();

}  // namespace winapi
