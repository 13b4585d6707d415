// The boundary of every interface operation: no exception leaves it. Exhausted memory (and
// any other escaping exception, which can only come from a failed allocation inside the
// standard library) becomes -3.
#pragma once

#include <new>

#include "ZqPmFcnv.h"

namespace zq {

template <typename Operation>
FcnvResult GuardResult(Operation&& operation) noexcept {
    try {
        return operation();
    } catch (...) {
        return FCNV_E_OUT_OF_MEMORY;
    }
}

}  // namespace zq
