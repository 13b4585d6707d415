/*
 * Gives the fuzz targets of one process a scratch folder, a way to put an input into a file there,
 * and a pixel count taken from a bitmap's header without decoding the image. Paths are built
 * through ScratchFolder, so the first one asked for creates the folder and redirects TMPDIR. The
 * reached counter only grows, so a caller compares it before and after an input.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scratch_folder.h"

namespace zqfuzz {

namespace {

std::size_t g_reached = 0;

}  // namespace

void NoteReached() { ++g_reached; }
std::size_t ReachedCount() { return g_reached; }

const std::string& ScratchFolder() {
    // Removed with its files when the process ends normally; under ZQ_FUZZ_SCRATCH when set.
    static const char* const base = std::getenv("ZQ_FUZZ_SCRATCH");
    static const zqsupport::ScratchFolder folder("zqfuzz", base != nullptr ? base : "");
    // Initialised after the folder and only once; TMPDIR stays as it was when the folder could not
    // be made.
    static const bool tmpdirSet = folder.Made() && ::setenv("TMPDIR", folder.Path().c_str(), 1) == 0;
    static_cast<void>(tmpdirSet);
    return folder.Path();
}

std::string ScratchPath(const std::string& name) { return ScratchFolder() + "/" + name; }

WideString WidePath(const std::string& name) {
    const std::string narrow = ScratchPath(name);
    return WideString(narrow.begin(), narrow.end());  // the scratch path is ASCII
}

bool WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(ScratchPath(name).c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Closes first, so the file is closed after a short write too, and a failed flush counts as
    // failure.
    return std::fclose(file) == 0 && written;
}

namespace {

std::uint32_t Le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint64_t Magnitude(std::uint32_t v) {
    const auto s = static_cast<std::int32_t>(v);
    // Widened before negating: 0x80000000 has no positive 32-bit counterpart and gives 2147483648.
    return s < 0 ? std::uint64_t(-std::int64_t{s}) : std::uint64_t(s);
}

}  // namespace

std::uint64_t DibHeaderPixels(const std::uint8_t* dib, std::size_t size) {
    if (size < 12) return 0;
    // The 12-byte header holds 16-bit sizes; the other form reads up to byte 12, so the check
    // above covers both.
    if (Le(dib, 4) == 12) return std::uint64_t(Le(dib + 4, 2)) * Le(dib + 6, 2);
    return Magnitude(Le(dib + 4, 4)) * Magnitude(Le(dib + 8, 4));
}

std::uint64_t BmpHeaderPixels(const std::uint8_t* file, std::size_t size) {
    if (size < 14) return 0;
    return DibHeaderPixels(file + 14, size - 14);
}

void RemoveScratchFile(const std::string& name) { ::unlink(ScratchPath(name).c_str()); }

}  // namespace zqfuzz
