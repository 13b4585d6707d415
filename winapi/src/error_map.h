// The one table from POSIX errno values to the Windows error codes callers expect.
#pragma once

#include "winapi/types.h"

namespace winapi {

DWORD ErrorFromErrno(int error);

// Sets the thread's last error from errno.
void SetLastErrorFromErrno();

}  // namespace winapi
