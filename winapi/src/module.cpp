// Run-time modules: LoadLibraryW("X.dll") loads X.so from, in order, the folder set with
// SetDllDirectoryW, the running executable's folder, the folder of this platform layer and
// the absolute folders of the system's library path; never the current directory. Modules
// are reference counted and known by their base name, as on Windows.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "export_guard.h"
#include "native_path.h"
#include "never_destroyed.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

struct LoadedModule {
    std::uintptr_t id;
    void* library;
    std::string baseName;  // lower case, with the .so suffix
    std::string realPath;
    unsigned references;
};

struct ModuleRegistry {
    std::recursive_mutex mutex;  // module constructors may load modules
    std::vector<LoadedModule> modules;
    std::uintptr_t nextId = (std::uintptr_t{0x3} << 48) | 0x10;
    std::string dllDirectory;
};

ModuleRegistry& Registry() {
    static NeverDestroyed<ModuleRegistry> registry;
    return registry.Get();
}

// A library the loader opened, closed again unless it is handed on with release().
struct LibraryCloser {
    void operator()(void* library) const { ::dlclose(library); }
};
using OpenedLibrary = std::unique_ptr<void, LibraryCloser>;

// The executable's own handle: GetModuleHandleW(NULL).
HMODULE ExecutableHandle() { return reinterpret_cast<HMODULE>(std::uintptr_t{0x3} << 48); }

std::string ToLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           ToLower(text.substr(text.size() - suffix.size())) == suffix;
}

// "X.dll" and "X" name X.so; any other extension stays as it is.
std::string ModuleFileName(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (EndsWithNoCase(base, ".dll")) return name.substr(0, name.size() - 4) + ".so";
    if (base.find('.') == std::string::npos) return name + ".so";
    return name;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return ToLower(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    return FolderOf(std::string(buffer, static_cast<std::size_t>(n)));
}

std::string PlatformLayerFolder() {
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&LoadLibraryW), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr) return std::string();
    return FolderOf(resolved);
}

// Consumes the loader's error message, which would otherwise stay allocated for the thread.
void DiscardLoaderError() {
    ::dlerror();
    ::dlerror();
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

LoadedModule* FindByBaseName(ModuleRegistry& registry, const std::string& baseName) {
    for (LoadedModule& module : registry.modules) {
        if (module.baseName == baseName) return &module;
    }
    return nullptr;
}

LoadedModule* FindById(ModuleRegistry& registry, HMODULE handle) {
    const auto id = reinterpret_cast<std::uintptr_t>(handle);
    for (LoadedModule& module : registry.modules) {
        if (module.id == id) return &module;
    }
    return nullptr;
}

// Opens one candidate file; the module is registered under its real path.
HMODULE OpenModule(ModuleRegistry& registry, const std::string& path) {
    char resolved[PATH_MAX];
    const std::string realPath = ::realpath(path.c_str(), resolved) ? resolved : path;
    for (LoadedModule& module : registry.modules) {
        if (module.realPath == realPath) {
            ++module.references;
            return reinterpret_cast<HMODULE>(module.id);
        }
    }
    OpenedLibrary library(::dlopen(realPath.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (library == nullptr) {
        DiscardLoaderError();
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    const std::uintptr_t id = registry.nextId;
    registry.nextId += 0x10;
    registry.modules.push_back({id, library.get(), BaseName(realPath), realPath, 1});
    library.release();  // the registry's now
    return reinterpret_cast<HMODULE>(id);
}

// The folders the dynamic loader searches for a bare name (LD_LIBRARY_PATH, the program's
// own search path, the system folders); `relative` tells whether any entry is relative,
// as an empty LD_LIBRARY_PATH entry is (the current directory).
std::vector<std::string> LoaderSearchFolders(bool& relative) {
    std::vector<std::string> folders;
    relative = false;
    void* program = ::dlopen(nullptr, RTLD_NOW);
    if (program == nullptr) return folders;
    Dl_serinfo size;
    if (::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
        auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
        *info = size;
        if (::dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 && ::dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i) {
                const char* name = info->dls_serpath[i].dls_name;
                if (name == nullptr || name[0] != '/') {
                    relative = true;
                    continue;
                }
                folders.emplace_back(name);
            }
        }
    }
    ::dlclose(program);
    DiscardLoaderError();
    return folders;
}

// The system's library path: its absolute folders only, never an empty or relative entry
// (which would be the current directory). The loader's own lookup (with its cache) is
// asked only when no such entry is in the path.
HMODULE OpenFromSystemPath(ModuleRegistry& registry, const std::string& fileName) {
    bool relative = false;
    for (std::string folder : LoaderSearchFolders(relative)) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string candidate = folder + "/" + fileName;
        if (IsRegularFile(candidate)) return OpenModule(registry, candidate);
    }
    OpenedLibrary library(relative ? nullptr : ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (library == nullptr) {
        DiscardLoaderError();
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string path = fileName;
    struct link_map* map = nullptr;
    if (::dlinfo(library.get(), RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        path = map->l_name;
    library.reset();
    return OpenModule(registry, path);
}

}  // namespace
}  // namespace winapi

using namespace winapi;

WINAPI_EXPORT HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    return GuardExport<HMODULE>(nullptr, [&]() -> HMODULE {
        std::string name;
        if (!ToNativePath(lpLibFileName, name)) return nullptr;
        const std::string fileName = ModuleFileName(name);
        ModuleRegistry& registry = Registry();
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        if (fileName.find('/') != std::string::npos) {
            // A path names its file; a relative one would depend on the current directory.
            if (fileName[0] != '/' || !IsRegularFile(fileName)) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
            return OpenModule(registry, fileName);
        }
        if (LoadedModule* loaded = FindByBaseName(registry, BaseName(fileName))) {
            ++loaded->references;
            return reinterpret_cast<HMODULE>(loaded->id);
        }
        const std::string folders[] = {registry.dllDirectory, ExecutableFolder(), PlatformLayerFolder()};
        for (const std::string& folder : folders) {
            if (folder.empty()) continue;
            const std::string candidate = folder + "/" + fileName;
            if (IsRegularFile(candidate)) return OpenModule(registry, candidate);
        }
        return OpenFromSystemPath(registry, fileName);
    });
}

WINAPI_EXPORT HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName == nullptr) return ExecutableHandle();
    return GuardExport<HMODULE>(nullptr, [&]() -> HMODULE {
        std::string name;
        if (!ToNativePath(lpModuleName, name)) return nullptr;
        ModuleRegistry& registry = Registry();
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        const std::string fileName = ModuleFileName(name);
        LoadedModule* module = nullptr;
        if (fileName.find('/') != std::string::npos) {
            char resolved[PATH_MAX];
            const std::string realPath = ::realpath(fileName.c_str(), resolved) ? resolved : fileName;
            for (LoadedModule& candidate : registry.modules) {
                if (candidate.realPath == realPath) module = &candidate;
            }
        } else {
            module = FindByBaseName(registry, BaseName(fileName));
        }
        if (module == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<HMODULE>(module->id);
    });
}

WINAPI_EXPORT FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (lpProcName == nullptr || reinterpret_cast<std::uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* library = nullptr;
    if (hModule == ExecutableHandle()) {
        library = ::dlopen(nullptr, RTLD_NOW);
    } else {
        ModuleRegistry& registry = Registry();
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        LoadedModule* module = FindById(registry, hModule);
        if (module == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        library = module->library;
    }
    void* symbol = ::dlsym(library, lpProcName);
    if (hModule == ExecutableHandle()) ::dlclose(library);
    if (symbol == nullptr) {
        DiscardLoaderError();
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

WINAPI_EXPORT BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (hLibModule == ExecutableHandle()) return TRUE;
    void* unload = nullptr;
    {
        ModuleRegistry& registry = Registry();
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        LoadedModule* module = FindById(registry, hLibModule);
        if (module == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--module->references == 0) {
            unload = module->library;
            registry.modules.erase(registry.modules.begin() + (module - registry.modules.data()));
        }
    }
    // Outside the lock: the module's own unload code may free further modules.
    if (unload != nullptr) ::dlclose(unload);
    return TRUE;
}

WINAPI_EXPORT BOOL WINAPI SetDllDirectoryW(LPCWSTR lpPathName) {
    return GuardExport<BOOL>(FALSE, [&]() -> BOOL {
        std::string folder;
        if (lpPathName != nullptr && lpPathName[0] != 0) {
            if (!ToNativePath(lpPathName, folder)) return FALSE;
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        }
        ModuleRegistry& registry = Registry();
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        registry.dllDirectory = std::move(folder);
        return TRUE;
    });
}
