// libtiff on our two kinds of storage: a whole file in memory (reading) and an open file
// handle of the platform layer (writing and appending). Every open gets handlers of its own
// that count libtiff's errors and warnings instead of printing them, so several threads can
// read and write at once and no diagnostic reaches the console.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>

#include "file/codec.h"

namespace ltkit {

// What libtiff reported on one handle.
struct TiffDiagnostics {
    int errors = 0;
    int warnings = 0;
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Read state over a file in memory; libtiff maps it instead of copying. Reads may see a
// few bytes replaced (patchLength of them at patchOffset): a header whose first link names
// another directory makes libtiff open on that page directly.
struct TiffMemoryStream {
    const std::uint8_t* data = nullptr;
    toff_t size = 0;
    toff_t position = 0;
    toff_t patchOffset = 0;
    int patchLength = 0;
    std::uint8_t patch[8] = {};
};

// Write state over a platform file handle; a failed write or seek is remembered, since
// libtiff does not always pass such failures back.
struct TiffHandleStream {
    HANDLE file = nullptr;
    bool failed = false;
};

// Opens the file in memory for reading (the first directory is read). Null on failure;
// the stream and the diagnostics must outlive the handle.
TiffPtr OpenTiffForReading(TiffMemoryStream& stream, TiffDiagnostics& diagnostics);

// Opens the handle for writing: "w" writes a new file from the handle's position 0, "a"
// keeps the file's directories and appends new ones at the end of the chain.
TiffPtr OpenTiffForWriting(TiffHandleStream& stream, TiffDiagnostics& diagnostics, bool append);

}  // namespace ltkit
