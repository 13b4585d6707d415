#include "batch/temp_file_name.h"

#include <vector>

#include "winapi.h"

namespace zq {

WideString MakeTempFileName() {
    const DWORD needed = GetTempPathW(0, nullptr);
    if (needed == 0) return WideString();
    std::vector<WCHAR> folder(needed);
    if (GetTempPathW(needed, folder.data()) == 0) return WideString();
    std::vector<WCHAR> name(std::char_traits<WCHAR>::length(folder.data()) + MAX_PATH);
    if (GetTempFileNameW(folder.data(), WIDE("PMT"), 0, name.data()) == 0) return WideString();
    try {
        return WideString(name.data());
    } catch (...) {
        DeleteFileW(name.data());  // the file exists now: no one else would know its name
        throw;
    }
}

}  // namespace zq
