#include "batch/batch_threads.h"

#include <omp.h>

#include <algorithm>
#include <cstring>

#include "batch/prepare_page_files.h"
#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"

namespace zq {
namespace {

// A PDF's header may follow up to this many bytes of other data; the toolkit reads such a
// file as a PDF.
constexpr DWORD kPdfHeaderWindow = 1024;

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

// The size of an input and whether the toolkit may read it as a PDF; false when it cannot
// be opened (the job fails at it before any worker loads it).
bool InspectInput(const WCHAR* path, std::uint64_t* size, bool* pdf) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER bytes{};
    char head[kPdfHeaderWindow];
    DWORD read = 0;
    const bool ok = GetFileSizeEx(file, &bytes) && ReadFile(file, head, sizeof head, &read, nullptr);
    CloseHandle(file);
    if (!ok) return false;
    *size = bytes.QuadPart > 0 ? static_cast<std::uint64_t>(bytes.QuadPart) : 0;
    *pdf = false;
    for (DWORD i = 0; i + 5 <= read && !*pdf; ++i) *pdf = std::memcmp(head + i, "%PDF-", 5) == 0;
    return true;
}

// The costliest page's working bytes over the listed files. A file the toolkit cannot
// describe counts its input's bytes alone (the job fails at it or loads it as the first
// pass finds), a PDF its decode all the same.
std::uint64_t LargestPageBytes(const ImageFileList& files, std::int32_t count, bool bilevel,
                               std::uint16_t loadBitsPerPixel) {
    std::uint64_t largest = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const WideString path = BatchInputPath(files, i);
        std::uint64_t fileBytes = 0;
        bool pdf = false;
        if (!InspectInput(path.c_str(), &fileBytes, &pdf)) continue;
        LoadOptionRecord options;
        options.Zero();
        if (toolkit::GetDefaultLoadFileOption(&options) < 1) return 0;
        FileInfoRecord info;
        info.Reset();
        std::uint64_t bytes = 0;
        if (toolkit::FileInfo(path.c_str(), &info, 0, &options) >= 1) {
            bytes = PageWorkingBytes(info.Width(), info.Height(), info.BitsPerPixel(), bilevel,
                                     loadBitsPerPixel) +
                    InputWorkingBytes(fileBytes, pdf, info.Width(), info.Height());
        } else {
            bytes = InputWorkingBytes(fileBytes, pdf, 0, 0);
        }
        largest = std::max(largest, bytes);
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

std::uint64_t InputWorkingBytes(std::uint64_t fileBytes, bool pdf, std::int32_t width, std::int32_t height) {
    if (!pdf) return fileBytes;
    const std::uint64_t samples = width > 0 && height > 0 ? BitmapBytes(width, height, 32) : 0;
    return fileBytes + kPdfDecodeAllowanceBytes + samples;
}

BatchMemory BatchMemoryOf(const MEMORYSTATUSEX& status) {
    BatchMemory memory;
    memory.availablePhysical = status.ullAvailPhys;
    memory.availableAddressSpace = status.ullAvailVirtual;
    return memory;
}

int ThreadsWithinMemory(std::uint64_t largestPageBytes, const BatchMemory& memory,
                        std::uint64_t workerAddressSpace, int mostThreads) {
    mostThreads = std::max(mostThreads, 1);
    if (largestPageBytes == 0) return mostThreads;
    std::uint64_t fitting = static_cast<std::uint64_t>(mostThreads);
    if (memory.availablePhysical != 0)
        fitting = std::min(fitting, memory.availablePhysical / kBatchMemoryShareDivisor / largestPageBytes);
    if (memory.availableAddressSpace != 0)
        fitting = std::min(fitting, memory.availableAddressSpace / kBatchMemoryShareDivisor /
                                        (largestPageBytes + workerAddressSpace));
    return static_cast<int>(std::max<std::uint64_t>(fitting, 1));
}

int BatchThreadCount(const ImageFileList& files, std::int32_t count, bool bilevel, std::uint16_t loadBitsPerPixel) {
    const int most = omp_get_max_threads();
    if (most <= 1) return 1;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return most;
    return ThreadsWithinMemory(LargestPageBytes(files, count, bilevel, loadBitsPerPixel),
                               BatchMemoryOf(status), WorkerAddressSpaceBytes(), most);
}

}  // namespace zq
