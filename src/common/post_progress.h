// Progress notices to the host's window: posted, never sent, so the operation never waits
// for the window (which may belong to the calling thread).
#pragma once

#include <cstdint>

#include "winapi.h"

namespace zq {

// Posts the message with 0 and the percentage (above 100 sent as 100); nothing when the
// window is null.
void PostProgress(HWND window, std::uint32_t message, std::int32_t percent);

// The percentage before item `item` (from 0) of `count`: 100 * item / count, truncated, at
// most 100; 100 when count is 0 or less.
std::int32_t ProgressBefore(std::int64_t item, std::int64_t count);

}  // namespace zq
