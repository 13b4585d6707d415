// Delivery of a DIB held in a movable global memory block into a caller's buffer.
#pragma once

#include <cstdint>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

// Copies the whole block to the start of the buffer. -4 when the block is larger than the
// buffer, when its size cannot be read (a block that reads as empty holds no DIB to
// deliver) or when it cannot be locked; the buffer is then untouched.
FcnvResult CopyDibToCaller(HGLOBAL block, std::uint8_t* buffer, std::uint32_t bufferSize);

}  // namespace zq
