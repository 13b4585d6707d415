// Scans for the batch tests: BMP files written by hand (so the fixtures do not depend on
// the code under test), a folder of their own, and the outside tools that judge the PDF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "winapi.h"

namespace batchtest {

// Writes a BMP of 1 or 24 bits per pixel; pixel(x, y) gives 0/1 or 0xRRGGBB, y from the top.
void WriteBmp(const std::string& path, int width, int height, int bits, int dpi,
              const std::function<std::uint32_t(int, int)>& pixel);

// A page of text-like black bars on white.
std::uint32_t BilevelPattern(int x, int y);
// A smooth colour gradient.
std::uint32_t ColourPattern(int x, int y);

// Runs a native command line (paths of ours through Q), standard error with its output.
std::string RunTool(const std::string& command, int* status = nullptr);
bool HaveTool(const std::string& name);
// A path of ours quoted for a native command line.
std::string Q(const std::string& path);

WideString Wide(const std::string& text);

// The batch job's temporary files currently in the user's temporary folder.
std::vector<std::string> BatchTempFiles();

// Points the platform's temporary root at `folder`, or (empty) back at the default.
void SetTempRoot(const std::string& folder);

class TempDir : public zqsupport::ScratchFolder {
public:
    TempDir() : ScratchFolder("zq-batch") {}
};

}  // namespace batchtest
