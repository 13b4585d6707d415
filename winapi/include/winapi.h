// The platform layer: the part of the Windows API that the modules call. On Windows the
// system headers supply it; elsewhere libwinapi.so implements it under the same names.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <shlwapi.h>
#include "winapi/wide_string.h"
#else
#include "winapi/types.h"
#include "winapi/wide_string.h"
#include "winapi/kernel.h"
#include "winapi/user.h"
#include "winapi/gdi.h"
#endif
