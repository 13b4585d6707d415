// The most memory the test process has had resident so far, in kilobytes
// (peak_memory_posix.cpp, peak_memory_windows.cpp).
#pragma once

namespace fcnv {

long PeakResidentKilobytes();

}  // namespace fcnv
