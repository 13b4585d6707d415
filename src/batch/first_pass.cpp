/*
 * Loads the listed images in parallel just to learn their depth. InspectFiles gives each file its
 * own outcome slot, which InspectItem fills by loading the file and passing the bitmap to
 * TakeDibDepth. The workers share only the index of the earliest failure, so the slots need no
 * lock.
 */
#include "batch/first_pass.h"

#include <atomic>
#include <new>
#include <string>

#include "batch/prepare_page_files.h"
#include "frame/global_block.h"
#include "load/toolkit_dib_load.h"
#include "pdf/pdf_reader.h"

namespace zq {
namespace {

void InspectItem(const ImageFileList& files, std::int32_t i, std::uint16_t bitsPerPixel,
                 FirstPassOutcome& outcome) {
    const WideString input = BatchInputPath(files, i);
    // PDF pages go through the reader's temporary image of fixed name: the calling thread
    // loads them, in list order.
    if (CPdfReader().IsPdfFile(input.c_str())) return;
    HGLOBAL loaded = nullptr;
    // Set before the load, so a status stored before an exception still reaches the caller.
    outcome.hasStatus = true;
    LoadFileWithToolkit(input.c_str(), bitsPerPixel, &loaded, outcome.lastStatus);
    outcome.state = TakeDibDepth(loaded, &outcome.bitCount) ? FirstPassOutcome::State::kDepth
                                                            : FirstPassOutcome::State::kNoBitmap;
}

}  // namespace

bool TakeDibDepth(HGLOBAL loaded, int* bitCount) {
    // The block is declared before the lock, so on return the lock is released first and the
    // memory freed after it.
    const GlobalBlock block(loaded);
    if (!block) return false;
    const GlobalLockGuard lock(block.Get());
    // The size is checked before the header is read, so a block too short for a BITMAPINFOHEADER
    // counts as no bitmap.
    if (lock.Data() == nullptr || GlobalSize(block.Get()) < sizeof(BITMAPINFOHEADER)) return false;
    *bitCount = static_cast<const BITMAPINFOHEADER*>(lock.Data())->biBitCount;
    return true;
}

std::vector<FirstPassOutcome> InspectFiles(const ImageFileList& files, std::int32_t count,
                                           std::uint16_t bitsPerPixel, int threads) {
    std::vector<FirstPassOutcome> outcomes(count > 0 ? static_cast<std::size_t>(count) : 0);
    // The first failure any worker has met: the calling thread stops at or before it, so
    // nothing after it needs loading.
    std::atomic<std::int32_t> firstFailure{count};
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::int32_t i = 0; i < count; ++i) {
        // Only files after the failure are skipped. With a failure at 7, file 12 is left but file
        // 3 is still loaded, since it may fail earlier. A stale value costs at most a needless
        // load, so relaxed order is enough.
        if (i > firstFailure.load(std::memory_order_relaxed)) continue;
        FirstPassOutcome& outcome = outcomes[static_cast<std::size_t>(i)];
        // An exception must not leave an OpenMP loop body, as that would end the process. Whatever
        // is thrown is recorded as kOutOfMemory.
        try {
            InspectItem(files, i, bitsPerPixel, outcome);
        } catch (...) {
            outcome.state = FirstPassOutcome::State::kOutOfMemory;
        }
        if (outcome.state == FirstPassOutcome::State::kNoBitmap ||
            outcome.state == FirstPassOutcome::State::kOutOfMemory) {
            std::int32_t seen = firstFailure.load(std::memory_order_relaxed);
            // Lowers the shared index to the minimum. A failed exchange reloads seen, so the loop
            // ends once i is stored or a smaller index is there: with 7 stored, 3 replaces it and
            // 9 does not.
            while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
            }
        }
    }
    return outcomes;
}

}  // namespace zq
