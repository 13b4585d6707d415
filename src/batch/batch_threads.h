// How many threads the batch job's parallel loops use: its first pass and its conversion
// phase run on the same group. Each worker holds the bitmaps of one page at a time, so the
// count is the largest that lets every worker hold the job's largest page within a share of
// the memory the process may use (the machine's available memory, or its control group's
// limit where that is lower); never fewer than one, never more than the parallel runtime's
// own count (which OMP_NUM_THREADS sets).
#pragma once

#include <cstdint>

#include "ZqPmFcnv.h"

namespace zq {

// The workers' pages may fill available memory / kBatchMemoryShareDivisor.
constexpr std::uint64_t kBatchMemoryShareDivisor = 2;

int BatchThreadCount(const ImageFileList& files, std::int32_t count, bool bilevel,
                     std::uint16_t loadBitsPerPixel);

// Bytes a worker holds for a page of that size and depth: in the first pass the bitmap at
// the load setting's depth (the file's own when 0); in the conversion the bitmap at the
// file's depth and, while it is converted, the page's at its output depth (1 bit for
// bilevel pages, 24 otherwise). The larger of the two; 0 for an unknown size.
std::uint64_t PageWorkingBytes(std::int32_t width, std::int32_t height, int fileBitsPerPixel,
                               bool bilevel, std::uint16_t loadBitsPerPixel);

// Threads, from 1 to mostThreads, whose pages of largestPageBytes each fit the share of
// availableBytes; mostThreads when either figure is unknown (0).
int ThreadsWithinMemory(std::uint64_t largestPageBytes, std::uint64_t availableBytes, int mostThreads);

}  // namespace zq
