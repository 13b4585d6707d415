// Loading a run-time module on POSIX: the platform layer's LoadLibraryW searches the folder set
// with SetDllDirectoryW, the application's folders and the absolute folders of the library
// path, never the current directory.
#include "frame/module_binding.h"

namespace zq {

HMODULE LoadRunTimeModule(const WCHAR* name) { return LoadLibraryW(name); }

}  // namespace zq
