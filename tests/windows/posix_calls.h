// The few POSIX calls the test programs make (scratch folders, environment, UTC time), on
// Windows.
// Included into every test source of the Windows build; the modules never see it.
#pragma once
#if defined(__cplusplus)

#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

inline int mkdir(const char* path, int) { return _mkdir(path); }

inline char* mkdtemp(char* name) {
    if (_mktemp_s(name, strlen(name) + 1) != 0) return nullptr;
    return _mkdir(name) == 0 ? name : nullptr;
}

#if !defined(_POSIX_THREAD_SAFE_FUNCTIONS)
inline struct tm* gmtime_r(const time_t* time, struct tm* out) { return gmtime_s(out, time) == 0 ? out : nullptr; }
#endif
#endif
