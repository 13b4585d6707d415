/*
 * Fills and clears tables of function pointers through their addresses, so one loop serves
 * functions of any signature.
 */
#include "frame/module_binding.h"

namespace zq {

bool ResolveProcs(HMODULE module, std::initializer_list<ProcBinding> bindings) {
    bool all = true;
    for (const ProcBinding& binding : bindings) {
        FARPROC proc = GetProcAddress(module, binding.name);
        *binding.target = reinterpret_cast<void*>(proc);
        // The loop goes on after a miss, so functions later in the list still resolve.
        all = all && proc != nullptr;
    }
    return all;
}

void ClearProcs(std::initializer_list<ProcBinding> bindings) {
    for (const ProcBinding& binding : bindings) *binding.target = nullptr;
}

}  // namespace zq
