#include "batch/first_pass.h"

#include <atomic>
#include <new>
#include <string>

#include "batch/parallel_loop.h"
#include "frame/global_block.h"
#include "load/toolkit_dib_load.h"
#include "pdf/pdf_reader.h"

namespace zq {
namespace {

void InspectItem(const WideString& input, std::uint16_t bitsPerPixel, FirstPassOutcome& outcome) {
    // PDF pages go through the reader's temporary image of fixed name: the calling thread
    // loads them, in list order.
    if (CPdfReader().IsPdfFile(input.c_str())) return;
    HGLOBAL loaded = nullptr;
    outcome.hasStatus = true;
    LoadFileWithToolkit(input.c_str(), bitsPerPixel, &loaded, outcome.lastStatus);
    outcome.state = TakeDibDepth(loaded, &outcome.bitCount) ? FirstPassOutcome::State::kDepth
                                                            : FirstPassOutcome::State::kNoBitmap;
}

}  // namespace

bool TakeDibDepth(HGLOBAL loaded, int* bitCount) {
    const GlobalBlock block(loaded);
    if (!block) return false;
    const GlobalLockGuard lock(block.Get());
    if (lock.Data() == nullptr || GlobalSize(block.Get()) < sizeof(BITMAPINFOHEADER)) return false;
    *bitCount = static_cast<const BITMAPINFOHEADER*>(lock.Data())->biBitCount;
    return true;
}

std::vector<FirstPassOutcome> InspectFiles(const std::vector<WideString>& inputs, std::uint16_t bitsPerPixel,
                                           int threads) {
    const auto count = static_cast<std::int32_t>(inputs.size());
    std::vector<FirstPassOutcome> outcomes(inputs.size());
    // The first failure any worker has met: the calling thread stops at or before it, so
    // nothing after it needs loading.
    std::atomic<std::int32_t> firstFailure{count};
    ParallelFor(count, threads, [&](std::int32_t i) {
        if (i > firstFailure.load(std::memory_order_relaxed)) return;
        FirstPassOutcome& outcome = outcomes[static_cast<std::size_t>(i)];
        try {
            InspectItem(inputs[static_cast<std::size_t>(i)], bitsPerPixel, outcome);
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
