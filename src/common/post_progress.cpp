// Progress notices.
#include "common/post_progress.h"

namespace zq {

void PostProgress(HWND window, std::uint32_t message, std::int32_t percent) {
    if (window == nullptr) return;
    // Only the upper end is capped, so a negative percentage is posted unchanged.
    const std::int32_t sent = percent > 100 ? 100 : percent;
    PostMessageW(window, message, 0, static_cast<LPARAM>(sent));
}

std::int32_t ProgressBefore(std::int64_t item, std::int64_t count) {
    if (count <= 0) return 100;
    // Multiplying before dividing keeps the fraction: item 1 of 3 gives 100 / 3 = 33, not 0.
    const std::int64_t percent = 100 * item / count;
    return percent > 100 ? 100 : static_cast<std::int32_t>(percent);
}

}  // namespace zq
