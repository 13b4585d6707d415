// Client procedures for libtiff and the per-handle diagnostic counters.
#include "file/codecs/tiff_io.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>

namespace ltkit {
namespace {

// libtiff's single allocations are capped well above the largest image the toolkit loads,
// so that a tag array or strip buffer declared absurdly large fails instead of exhausting
// memory before any size check of ours can run.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

// The user pointer is the TiffDiagnostics that MakeOptions registered. The message text is dropped
// and only the count survives, so callers judge a page by errors being nonzero.
int CountTiffError(TIFF*, void* user, const char*, const char*, va_list) {
    ++static_cast<TiffDiagnostics*>(user)->errors;
    return 1;  // handled: libtiff's process-wide handler is not called
}

int CountTiffWarning(TIFF*, void* user, const char*, const char*, va_list) {
    ++static_cast<TiffDiagnostics*>(user)->warnings;
    return 1;
}

struct OptionsCloser {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Null when libtiff cannot allocate the options, which both openers pass on as a null handle. The
// options are freed as soon as an opener returns, while the diagnostics stay in use by the
// handlers for as long as the TIFF is open.
std::unique_ptr<TIFFOpenOptions, OptionsCloser> MakeOptions(TiffDiagnostics& diagnostics) {
    std::unique_ptr<TIFFOpenOptions, OptionsCloser> options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CountTiffError, &diagnostics);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), CountTiffWarning, &diagnostics);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
    }
    return options;
}

// --- memory ---------------------------------------------------------------------------

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* stream = static_cast<TiffMemoryStream*>(handle);
    // MemorySeek may leave the position beyond the end, so this test must come before the unsigned
    // subtraction below, which would otherwise wrap to a huge count.
    if (size <= 0 || stream->position >= stream->size) return 0;
    const toff_t count = std::min<toff_t>(static_cast<toff_t>(size), stream->size - stream->position);
    std::memcpy(buffer, stream->data + stream->position, static_cast<std::size_t>(count));
    // Lays the patch over the copy, never over the file's own bytes, and only where the two ranges
    // overlap. With a patch of 4 bytes at offset 4, a read of 4 bytes from position 6 gets
    // patch[2] and patch[3] in buffer[0] and buffer[1].
    for (int i = 0; i < stream->patchLength; ++i) {
        const toff_t at = stream->patchOffset + static_cast<toff_t>(i);
        if (at >= stream->position && at < stream->position + count)
            static_cast<std::uint8_t*>(buffer)[at - stream->position] = stream->patch[i];
    }
    stream->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t MemoryWrite(thandle_t, void*, tmsize_t) { return 0; }

// The offset is unsigned and counts forward from the base. A position past the end is accepted,
// and reads there return 0; a refused seek leaves the position as it was.
toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TiffMemoryStream*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = stream->position;
    else if (whence == SEEK_END) base = stream->size;
    else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
    // Offsets come from the file; a sum that wraps would look like a small position.
    if (offset > std::numeric_limits<toff_t>::max() - base) return static_cast<toff_t>(-1);
    stream->position = base + offset;
    return stream->position;
}

int MemoryClose(thandle_t) { return 0; }

toff_t MemorySize(thandle_t handle) { return static_cast<TiffMemoryStream*>(handle)->size; }

// Hands out the caller's bytes directly, so the patch is not visible through the mapping; only
// MemoryRead applies it.
int MemoryMap(thandle_t handle, void** base, toff_t* size) {
    auto* stream = static_cast<TiffMemoryStream*>(handle);
    // libtiff only reads through the mapping of a file opened for reading.
    *base = const_cast<std::uint8_t*>(stream->data);
    *size = stream->size;
    return 1;
}

// Nothing to release: the mapping is the caller's own buffer.
void MemoryUnmap(thandle_t, void*, toff_t) {}

// --- platform handle ------------------------------------------------------------------

tmsize_t HandleRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* stream = static_cast<TiffHandleStream*>(handle);
    auto* out = static_cast<std::uint8_t*>(buffer);
    tmsize_t total = 0;
    // ReadFile takes a 32-bit count and may deliver less than asked, so large requests go in
    // pieces of at most 1 GiB until filled or the file ends.
    while (total < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<tmsize_t>(size - total, 1 << 30));
        DWORD got = 0;
        // Bytes already read are reported as a short read; -1 is kept for a failure before the
        // first byte.
        if (!ReadFile(stream->file, out + total, chunk, &got, nullptr)) return total > 0 ? total : -1;
        if (got == 0) break;
        total += got;
    }
    return total;
}

tmsize_t HandleWrite(thandle_t handle, void* buffer, tmsize_t size) {
    auto* stream = static_cast<TiffHandleStream*>(handle);
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    tmsize_t total = 0;
    while (total < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<tmsize_t>(size - total, 1 << 30));
        DWORD put = 0;
        // A write that succeeds with 0 bytes counts as a failure, as the loop would otherwise
        // never end. Unlike a read, a partly written request returns -1.
        if (!WriteFile(stream->file, in + total, chunk, &put, nullptr) || put == 0) {
            stream->failed = true;
            return -1;
        }
        total += put;
    }
    return total;
}

toff_t HandleSeek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TiffHandleStream*>(handle);
    DWORD method = FILE_BEGIN;
    if (whence == SEEK_CUR) method = FILE_CURRENT;
    else if (whence == SEEK_END) method = FILE_END;
    LARGE_INTEGER distance;
    // The signed cast restores backward moves: an offset of -4 passed as a huge unsigned value
    // becomes -4 again for FILE_CURRENT and FILE_END.
    distance.QuadPart = static_cast<LONGLONG>(offset);
    LARGE_INTEGER position;
    position.QuadPart = 0;
    if (!SetFilePointerEx(stream->file, distance, &position, method)) {
        stream->failed = true;
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(position.QuadPart);
}

int HandleClose(thandle_t) { return 0; }  // the caller owns the handle

toff_t HandleSize(thandle_t handle) {
    LARGE_INTEGER size;
    size.QuadPart = 0;
    if (!GetFileSizeEx(static_cast<TiffHandleStream*>(handle)->file, &size)) return 0;
    return static_cast<toff_t>(size.QuadPart);
}

// Zero tells libtiff there is no mapping, so it goes through HandleRead instead.
int HandleMap(thandle_t, void**, toff_t*) { return 0; }

void HandleUnmap(thandle_t, void*, toff_t) {}

}  // namespace

TiffPtr OpenTiffForReading(TiffMemoryStream& stream, TiffDiagnostics& diagnostics) {
    auto options = MakeOptions(diagnostics);
    if (!options) return nullptr;
    // Lets a stream be opened again after earlier use. Any patch must be set before this call,
    // because opening already reads the header and the first directory.
    stream.position = 0;
    return TiffPtr(TIFFClientOpenExt("memory", "r", &stream, MemoryRead, MemoryWrite, MemorySeek,
                                     MemoryClose, MemorySize, MemoryMap, MemoryUnmap, options.get()));
}

TiffPtr OpenTiffForWriting(TiffHandleStream& stream, TiffDiagnostics& diagnostics, bool append) {
    auto options = MakeOptions(diagnostics);
    if (!options) return nullptr;
    // Appending reads the existing header and directory chain through HandleRead, so that mode
    // needs a handle with read access as well as write access.
    return TiffPtr(TIFFClientOpenExt("file", append ? "a" : "w", &stream, HandleRead, HandleWrite,
                                     HandleSeek, HandleClose, HandleSize, HandleMap, HandleUnmap,
                                     options.get()));
}

}  // namespace ltkit
