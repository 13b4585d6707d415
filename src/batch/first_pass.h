// The batch job's first pass: the depth of every listed file, which chooses its page
// encoding. The files are loaded on the job's worker threads, one DIB per worker at a time;
// the calling thread then takes the outcomes in list order, as a pass on one thread meets
// them, and loads there itself what the workers leave to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winapi.h"

namespace zq {

struct FirstPassOutcome {
    enum class State : std::uint8_t {
        kLeft,         // not loaded by a worker: a PDF, or past a failure already seen
        kDepth,        // loaded; bitCount holds the DIB's depth
        kKept,         // a JPEG kept as it stands, not loaded; bitCount from its header
        kNoBitmap,     // the loader delivered no bitmap
        kOutOfMemory,  // memory ran out while loading
    };
    State state = State::kLeft;
    int bitCount = 0;
    // The DIB is 8-bit with the gray ramp as its colour table.
    bool gray = false;
    // The last toolkit status the load stored; valid when hasStatus.
    std::int32_t lastStatus = 0;
    bool hasStatus = false;
};

// Loads every input (the job's resolved paths) that is not a PDF, nor with `keepJpeg` a JPEG
// the document takes as it stands, at `bitsPerPixel` on
// `threads` threads, statically divided into contiguous blocks in list order. A worker stops at the first
// file of its block without a bitmap, and no file after a failure seen by any worker is
// loaded. Never throws from a worker.
std::vector<FirstPassOutcome> InspectFiles(const std::vector<WideString>& inputs, std::uint16_t bitsPerPixel,
                                           int threads, bool keepJpeg = false);

// The depth of a loaded DIB (biBitCount) and whether it is 8-bit gray, or false when there
// is no block or it cannot be read. Frees the block.
bool TakeDibDepth(HGLOBAL loaded, int* bitCount, bool* gray = nullptr);

}  // namespace zq
