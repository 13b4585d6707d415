// Loading a run-time module on Windows the way the platform layer does elsewhere: the
// application's folder, the folder set with SetDllDirectoryW and the system folder, then the
// absolute folders of PATH; never the current directory or a relative PATH entry, where
// LoadLibraryW's own search would take a module someone planted there.
#include <algorithm>
#include <string>

#include "frame/module_binding.h"

namespace zq {
namespace {

bool IsAbsoluteFolder(const std::wstring& folder) {
    if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) return true;
    return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') && folder[0] == folder[1];  // UNC
}

// The module in an absolute folder of PATH, its own dependencies looked up beside it.
HMODULE LoadFromPathFolders(const WCHAR* name) {
    const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (length == 0) return nullptr;
    std::wstring path(length, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), length));
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(L';', start), path.size());
        std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        if (!IsAbsoluteFolder(folder)) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        const std::wstring file = folder + name;
        if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        if (HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                            LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
            return module;
    }
    return nullptr;
}

}  // namespace

HMODULE LoadRunTimeModule(const WCHAR* name) {
    if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) return module;
    HMODULE module = LoadFromPathFolders(name);
    if (module == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

}  // namespace zq
