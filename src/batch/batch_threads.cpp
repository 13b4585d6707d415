/*
 * Derives the batch job's thread count from the memory its pages need. BatchThreadCount asks the
 * toolkit for each file's size and depth, PageWorkingBytes turns these into bytes, and the largest
 * result is divided into a share of the available physical memory. A size of 0 stands for unknown
 * all the way through and leaves the runtime's own thread count in place.
 */
#include "batch/batch_threads.h"

#include <omp.h>

#include <algorithm>

#include "batch/prepare_page_files.h"
#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"

namespace zq {
namespace {

// The depth a DIB of `bits` bits per pixel is held at.
int HeldDepth(int bits) {
    if (bits <= 1) return 1;
    if (bits <= 4) return 4;
    if (bits <= 8) return 8;
    return bits <= 24 ? 24 : 32;
}

std::uint64_t BitmapBytes(std::int32_t width, std::int32_t height, int bits) {
    // The factors are widened to 64 bits before multiplying, so large pages do not overflow.
    // Negative sizes would turn into huge values here; PageWorkingBytes rejects them first.
    const std::uint64_t row = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
    return row * static_cast<std::uint64_t>(height);
}

// The largest page's working bytes over the listed files; files the toolkit cannot
// describe count nothing (the job fails at them or loads them as the first pass finds).
std::uint64_t LargestPageBytes(const ImageFileList& files, std::int32_t count, bool bilevel,
                               std::uint16_t loadBitsPerPixel) {
    std::uint64_t largest = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        LoadOptionRecord options;
        options.Zero();
        // Without default options no file can be described, so the whole scan gives up with 0,
        // which means no memory limit. A single file that fails below is merely skipped.
        if (toolkit::GetDefaultLoadFileOption(&options) < 1) return 0;
        FileInfoRecord info;
        info.Reset();
        if (toolkit::FileInfo(BatchInputPath(files, i).c_str(), &info, 0, &options) < 1) continue;
        largest = std::max(largest, PageWorkingBytes(info.Width(), info.Height(), info.BitsPerPixel(), bilevel,
                                                     loadBitsPerPixel));
    }
    return largest;
}

}  // namespace

std::uint64_t PageWorkingBytes(std::int32_t width, std::int32_t height, int fileBitsPerPixel, bool bilevel,
                               std::uint16_t loadBitsPerPixel) {
    if (width <= 0 || height <= 0 || fileBitsPerPixel <= 0) return 0;
    const int own = HeldDepth(fileBitsPerPixel);
    const std::uint64_t firstPass = BitmapBytes(width, height, HeldDepth(loadBitsPerPixel != 0 ? loadBitsPerPixel : own));
    // A page that is already 1 bit deep stays so even when bilevel is false, and needs no second
    // bitmap.
    const int output = bilevel || own == 1 ? 1 : 24;
    // Source and converted bitmap are counted together. A 2480 by 3508 page at 24 bits takes
    // 26,099,520 bytes and its 1-bit copy 1,094,496, so a bilevel job counts 27,194,016.
    const std::uint64_t converting =
        BitmapBytes(width, height, own) + (own == output ? 0 : BitmapBytes(width, height, output));
    return std::max(firstPass, converting);
}

int ThreadsWithinMemory(std::uint64_t largestPageBytes, std::uint64_t availableBytes, int mostThreads) {
    // std::clamp needs its lower bound not to exceed the upper one, so the maximum is raised to at
    // least 1.
    mostThreads = std::max(mostThreads, 1);
    if (largestPageBytes == 0 || availableBytes == 0) return mostThreads;
    // With 1000 MB available and 100 MB pages, half the memory holds 5 pages, so 5 threads. A page
    // larger than the share gives 0, which the clamp lifts to 1.
    const std::uint64_t fitting = availableBytes / kBatchMemoryShareDivisor / largestPageBytes;
    return static_cast<int>(std::clamp<std::uint64_t>(fitting, 1, static_cast<std::uint64_t>(mostThreads)));
}

int BatchThreadCount(const ImageFileList& files, std::int32_t count, bool bilevel, std::uint16_t loadBitsPerPixel) {
    const int most = omp_get_max_threads();
    // With a single thread there is nothing to reduce, so the scan over the files is saved.
    if (most <= 1) return 1;
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx requires the structure's size to be set before the call.
    memory.dwLength = sizeof memory;
    if (!GlobalMemoryStatusEx(&memory)) return most;
    return ThreadsWithinMemory(LargestPageBytes(files, count, bilevel, loadBitsPerPixel), memory.ullAvailPhys, most);
}

}  // namespace zq
