// Waiting until a file's version can be told apart from every later one: the page indexes
// take a file only then, a moment after it was last changed.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "winapi.h"
#include "zqfilecache/file_keyed_cache.h"

namespace zqsupport {

// True once the file's identity is settled (the page indexes take it); false when it cannot
// be opened or is still not settled after 10 s.
inline bool WaitUntilSettled(const std::string& path) {
    const WideString wide(path.begin(), path.end());
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool settled = false;
    zqfilecache::FileIdentity identity;
    for (int round = 0; round < 500 && !(settled = zqfilecache::IdentityOf(file, &identity) &&
                                                   zqfilecache::Settled(identity));
         ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CloseHandle(file);
    return settled;
}

}  // namespace zqsupport
