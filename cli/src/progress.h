// Progress on standard error while an operation runs: a bar fed by the notifications the
// library posts to a message-only window, or a spinner for operations that post none.
// Shown only when standard error is a terminal.
#pragma once

#include <functional>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace fcnv {

enum class ProgressStyle { kBar, kSpinner };

// The operation receives the window and message number to hand to the library (null and 0
// when no bar is shown). For a bar it runs on a worker thread while this thread, which owns
// the window, pumps its messages; the object it drives is touched by that worker alone
// until it returns. A spinner turns on a thread of its own beside the operation.
using ProgressOperation = std::function<FcnvResult(HWND window, UINT message)>;

FcnvResult RunWithProgress(const char* label, ProgressStyle style, const ProgressOperation& operation);

}  // namespace fcnv
