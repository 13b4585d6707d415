// Loading a run-time module and resolving its functions by name.
#pragma once

#include <initializer_list>

#include "winapi.h"

namespace zq {

// One function to resolve: its exported name and where to store the address.
struct ProcBinding {
    const char* name;
    void** target;
};

// Loads a run-time module (the toolkit's, the writer) by its file name from the folders the
// platform allows: never from the current directory (one file per platform).
HMODULE LoadRunTimeModule(const WCHAR* name);

// Resolves every binding of `module`; false when any is missing (those left null).
bool ResolveProcs(HMODULE module, std::initializer_list<ProcBinding> bindings);

// Clears every target of the bindings.
void ClearProcs(std::initializer_list<ProcBinding> bindings);

// Binds `target` to the address of a function pointer variable of any type.
template <typename Fn>
ProcBinding Bind(const char* name, Fn& target) {
    static_assert(sizeof(Fn) == sizeof(void*), "function pointers only");
    return ProcBinding{name, reinterpret_cast<void**>(&target)};
}

}  // namespace zq
