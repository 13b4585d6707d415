// Fixtures of the reliability tests (faults, concurrency): input files of every kind the
// library reads, written without the library's help, packed DIBs, and folder listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanner_pdf.h"

namespace zqrel {

using Bytes = std::vector<std::uint8_t>;

// A packed DIB (bottom-up) of a pattern at 1, 8 (gray palette) or 24 bits.
Bytes MakeDib(int width, int height, int bits, int seed = 0);
// The same image as a BMP file.
void WriteBmp(const std::string& path, int width, int height, int bits, int seed = 0);
// A TIFF of several pages (LZW, 8-bit gray or 24-bit colour alternating; 1-bit G4 when
// bilevel), each page a different pattern.
void WriteTiff(const std::string& path, int pages, int width, int height, bool bilevel = false);
// A JPEG file (colour when components is 3).
void WriteJpeg(const std::string& path, int width, int height, int components, int seed = 0);
// A scanner-style PDF: one JPEG page per seed, with one CCITT page after them when asked.
void WritePdf(const std::string& path, int jpegPages, bool ccittPage, const std::string& scratch);

Bytes ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// Names in a folder (not recursive), sorted; empty for a missing folder.
std::vector<std::string> ListFolder(const std::string& path);
WideString Wide(const std::string& text);

}  // namespace zqrel
