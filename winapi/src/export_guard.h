// The boundary of the platform layer's exports: no exception leaves one of its C functions.
// The only exception the layer's own code can meet is a failed allocation inside the
// standard library; the guard turns it into ERROR_NOT_ENOUGH_MEMORY and the function's
// failure value. Every export that allocates runs its body inside it; what the body holds
// (descriptors, views, loaded libraries) is released by its scope-bound owners on the way
// out, so the guard only reports.
#pragma once

#include "winapi/kernel.h"

namespace winapi {

template <typename Result, typename Body>
Result GuardExport(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

// The same for an export without a result: the last error alone tells the failure.
template <typename Body>
void GuardExport(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
}

}  // namespace winapi
