// Loading a run-time module on Windows: first the library's own folder (a host may keep the
// library and its modules in a folder of their own and load it by full path), then the way
// the platform layer does elsewhere: the application's folder, the folder set with
// SetDllDirectoryW and the system folder, then the absolute folders of PATH; never the
// current directory or a relative PATH entry, where LoadLibraryW's own search would take a
// module someone planted there.
#include <algorithm>
#include <string>

#include "frame/module_binding.h"

namespace zq {
namespace {

bool IsAbsoluteFolder(const std::wstring& folder) {
    if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) return true;
    return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') && folder[0] == folder[1];  // UNC
}

// The module's file in `folder` (ending in a separator), its own dependencies looked up
// beside it; null when there is no such file.
HMODULE LoadFromFolder(const std::wstring& folder, const WCHAR* name) {
    const std::wstring file = folder + name;
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    return LoadLibraryExW(file.c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

// The folder of the library's own file, with its trailing separator; empty when unknown.
std::wstring OwnFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&OwnFolder), &self))
        return std::wstring();
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // Cut short: a longer buffer (paths reach 32 767 characters).
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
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
        if (HMODULE module = LoadFromFolder(folder, name)) return module;
    }
    return nullptr;
}

}  // namespace

HMODULE LoadRunTimeModule(const WCHAR* name) {
    const std::wstring own = OwnFolder();
    if (!own.empty()) {
        if (HMODULE module = LoadFromFolder(own, name)) return module;
    }
    if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) return module;
    HMODULE module = LoadFromPathFolders(name);
    if (module == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

}  // namespace zq
