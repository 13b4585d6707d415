// The platform's temporary root: the variable its GetTempPathW reads first, and the folder
// it names.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "winapi.h"

namespace zqsupport {

#if defined(_WIN32)
inline constexpr const char* kTempRootVariable = "TMP";
#else
inline constexpr const char* kTempRootVariable = "TMPDIR";
#endif

// Points the platform's temporary root at `folder`, whatever characters its name holds.
inline void SetTempRootPath(const std::filesystem::path& folder) {
#if defined(_WIN32)
    _wputenv_s(L"TMP", folder.c_str());
#else
    ::setenv(kTempRootVariable, folder.c_str(), 1);
#endif
}

// The folder GetTempPathW names (the user's temporary folder), with its trailing separator.
inline std::string PlatformTempFolder() {
    WCHAR folder[MAX_PATH + 4] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    std::string narrow;
    for (DWORD i = 0; i < length && i < MAX_PATH; ++i) narrow += static_cast<char>(folder[i]);
    return narrow;
}

}  // namespace zqsupport
