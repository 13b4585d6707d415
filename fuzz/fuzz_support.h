// Helpers shared by the fuzz targets: a private scratch folder per process (also the
// platform's temporary folder, so that the library's temporary files stay in it) and the
// file that carries one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "winapi.h"

namespace zqfuzz {

// The most pixels an input's image may have to be loaded (not only described): larger
// images are within the toolkit's limits but take seconds each.
constexpr std::uint64_t kPixelBudget = std::uint64_t{16} << 20;
// Width times height that a BMP file's header claims (0 when there is no header).
std::uint64_t BmpHeaderPixels(const std::uint8_t* file, std::size_t size);
// Width times height that a packed DIB's header claims.
std::uint64_t DibHeaderPixels(const std::uint8_t* dib, std::size_t size);

// The scratch folder of this process, created on first use and set as TMPDIR.
const std::string& ScratchFolder();
// Writes the input into a file of the scratch folder; false when it cannot be written.
bool WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);
// A path of the scratch folder, narrow and as the platform layer's UTF-16.
std::string ScratchPath(const std::string& name);
WideString WidePath(const std::string& name);
void RemoveScratchFile(const std::string& name);

// A target calls this once per input that got through its deepest step (a decoded image, a
// written file), so that the replay of the seed corpus can tell that every seed reaches the
// code under test rather than being spoiled by the harness.
void NoteReached();
std::size_t ReachedCount();

}  // namespace zqfuzz

// The entry point every target defines (libFuzzer's convention).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
