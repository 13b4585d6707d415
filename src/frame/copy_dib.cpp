/*
 * Measures, locks and copies a global memory block, with each refusal ahead of the first byte
 * written.
 */
#include "frame/copy_dib.h"

#include <cstring>

#include "frame/global_block.h"

namespace zq {

FcnvResult CopyDibToCaller(HGLOBAL block, std::uint8_t* buffer, std::uint32_t bufferSize) {
    // GlobalSize can exceed the size asked for at allocation, and the rounded size is what must
    // fit.
    const SIZE_T size = GlobalSize(block);
    if (size == 0) return FCNV_E_BUFFER;
    if (size > bufferSize) return FCNV_E_BUFFER;
    GlobalLockGuard lock(block);
    if (lock.Data() == nullptr) return FCNV_E_BUFFER;
    std::memcpy(buffer, lock.Data(), size);
    return FCNV_OK;
}

}  // namespace zq
