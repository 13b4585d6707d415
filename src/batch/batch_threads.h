// How many threads the batch job's parallel loops use: its first pass and its conversion
// phase run on the same group.
#pragma once

#include <cstdint>

namespace zq {

// The parallel runtime's default thread count for a job of `count` files.
int BatchThreadCount(std::int32_t count);

}  // namespace zq
