// How many threads the batch job's parallel loops use: its first pass and its conversion
// phase run on the same group. Each worker holds the bitmaps of one page at a time, so the
// count is the largest that lets every worker hold the job's costliest page within a share
// of the memory the process may use (the machine's available memory, or its control
// group's limit where that is lower) and within a share of the address space it may still
// map (its RLIMIT_AS here, the 32-bit space on Windows); never fewer than one, never more
// than the parallel runtime's own count (which OMP_NUM_THREADS sets).
#pragma once

#include <cstdint>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

// The workers' pages may fill available memory / kBatchMemoryShareDivisor, and as much of
// the available address space.
constexpr std::uint64_t kBatchMemoryShareDivisor = 2;

// What a worker holds while the toolkit decodes a page of a PDF, besides the bitmaps: the
// image's data as read and the filters' buffers, which the file's declared image size does
// not bound (the toolkit's PDF format reads at most 1 GiB of an image's data), then the
// decoded samples, counted at 4 bytes a pixel (CMYK).
constexpr std::uint64_t kPdfDecodeAllowanceBytes = std::uint64_t{1} << 30;

int BatchThreadCount(const ImageFileList& files, std::int32_t count, bool bilevel,
                     std::uint16_t loadBitsPerPixel);

// Bytes a worker holds for a page of that size and depth: in the first pass the bitmap at
// the load setting's depth (the file's own when 0); in the conversion the bitmap at the
// file's depth and, while it is converted, the page's at its output depth (1 bit for
// bilevel pages, 24 otherwise). The larger of the two; 0 for an unknown size.
std::uint64_t PageWorkingBytes(std::int32_t width, std::int32_t height, int fileBitsPerPixel,
                               bool bilevel, std::uint16_t loadBitsPerPixel);

// Bytes a worker holds besides the bitmaps for an input of fileBytes: the toolkit's view of
// the whole file and, for a PDF, its decode (kPdfDecodeAllowanceBytes and the samples of a
// width x height image; a size of 0 counts no samples).
std::uint64_t InputWorkingBytes(std::uint64_t fileBytes, bool pdf, std::int32_t width, std::int32_t height);

// What the job's workers may use: available physical memory and available address space,
// each 0 when unknown.
struct BatchMemory {
    std::uint64_t availablePhysical = 0;
    std::uint64_t availableAddressSpace = 0;
};

// The available figures of a memory status (not the totals: memory in use by others is not
// the job's to take).
BatchMemory BatchMemoryOf(const MEMORYSTATUSEX& status);

// The address space a worker thread takes besides its pages: its stack and, where the C
// library gives each thread an allocator arena of its own, that arena's reservation.
std::uint64_t WorkerAddressSpaceBytes();

// Threads, from 1 to mostThreads, whose pages of largestPageBytes each fit the share of the
// available memory, and whose pages and workerAddressSpace each fit the share of the
// available address space; a figure that is unknown (0) sets no bound, and an unknown page
// size gives mostThreads.
int ThreadsWithinMemory(std::uint64_t largestPageBytes, const BatchMemory& memory,
                        std::uint64_t workerAddressSpace, int mostThreads);

}  // namespace zq
