#include "batch/first_pass.h"

#include <atomic>
#include <new>
#include <string>

#include "batch/parallel_loop.h"
#include "batch/page_coding.h"
#include "frame/global_block.h"
#include "load/toolkit_dib_load.h"
#include "pdf/pdf_reader.h"

namespace zq {
namespace {

void InspectItem(const WideString& input, std::uint16_t bitsPerPixel, bool keepJpeg,
                 FirstPassOutcome& outcome) {
    // PDF pages go through the reader's temporary image of fixed name: the calling thread
    // loads them, in list order.
    if (CPdfReader().IsPdfFile(input.c_str())) return;
    // A JPEG the document takes as it stands is not decoded: its header gives the depth.
    KeptJpeg kept;
    if (keepJpeg && ReadKeptJpeg(input.c_str(), kept)) {
        outcome.state = FirstPassOutcome::State::kKept;
        outcome.bitCount = static_cast<int>(kept.components * 8);
        return;
    }
    HGLOBAL loaded = nullptr;
    outcome.hasStatus = true;
    LoadFileWithToolkit(input.c_str(), bitsPerPixel, &loaded, outcome.lastStatus);
    outcome.state = TakeDibDepth(loaded, &outcome.bitCount, &outcome.gray)
                        ? FirstPassOutcome::State::kDepth
                        : FirstPassOutcome::State::kNoBitmap;
}

}  // namespace

bool TakeDibDepth(HGLOBAL loaded, int* bitCount, bool* gray) {
    const GlobalBlock block(loaded);
    if (!block) return false;
    const GlobalLockGuard lock(block.Get());
    const std::size_t size = GlobalSize(block.Get());
    if (lock.Data() == nullptr || size < sizeof(BITMAPINFOHEADER)) return false;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(lock.Data());
    *bitCount = header->biBitCount;
    if (gray == nullptr) return true;
    // 8 bits whose colour table is the gray ramp, entry i being (i, i, i).
    *gray = false;
    if (header->biBitCount != 8 || header->biSize != sizeof(BITMAPINFOHEADER)) return true;
    const std::size_t entries = header->biClrUsed == 0 ? 256 : header->biClrUsed;
    if (entries > 256 || size < sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD)) return true;
    const auto* table = reinterpret_cast<const RGBQUAD*>(header + 1);
    for (std::size_t i = 0; i < entries; ++i)
        if (table[i].rgbRed != i || table[i].rgbGreen != i || table[i].rgbBlue != i) return true;
    *gray = true;
    return true;
}

std::vector<FirstPassOutcome> InspectFiles(const std::vector<WideString>& inputs, std::uint16_t bitsPerPixel,
                                           int threads, bool keepJpeg) {
    const auto count = static_cast<std::int32_t>(inputs.size());
    std::vector<FirstPassOutcome> outcomes(inputs.size());
    // The first failure any worker has met: the calling thread stops at or before it, so
    // nothing after it needs loading.
    std::atomic<std::int32_t> firstFailure{count};
    ParallelFor(count, threads, [&](std::int32_t i) {
        if (i > firstFailure.load(std::memory_order_relaxed)) return;
        FirstPassOutcome& outcome = outcomes[static_cast<std::size_t>(i)];
        try {
            InspectItem(inputs[static_cast<std::size_t>(i)], bitsPerPixel, keepJpeg, outcome);
        } catch (...) {
            outcome.state = FirstPassOutcome::State::kOutOfMemory;
        }
        if (outcome.state == FirstPassOutcome::State::kNoBitmap ||
            outcome.state == FirstPassOutcome::State::kOutOfMemory) {
            std::int32_t seen = firstFailure.load(std::memory_order_relaxed);
            while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
            }
        }
    });
    return outcomes;
}

}  // namespace zq
