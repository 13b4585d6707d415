// The boundary of the platform layer's exports: no exception leaves one of its C functions.
// The only exception the layer's own code can meet is a failed allocation inside the
// standard library; the guard turns it into ERROR_NOT_ENOUGH_MEMORY and the function's
// failure value. Exports that allocate run their body inside it.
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

}  // namespace winapi
