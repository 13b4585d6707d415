// Kept state on Windows: the module that holds this function is pinned, so a host that frees
// it never strands the kept documents where nothing can reach or release them.
#include "file/codecs/own_module_pin.h"

#include "winapi.h"

namespace ltkit {

void KeepForProcessLife(const void*) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&KeepForProcessLife), &module);
}

}  // namespace ltkit
