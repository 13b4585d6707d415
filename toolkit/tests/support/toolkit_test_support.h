// Helpers of the toolkit tests: temporary folders, UTF-16 paths, synthetic bitmaps and
// their pixels resolved to colours for comparison.
#pragma once

#include "ltkit.h"
#include "file_bytes.h"
#include "scratch_folder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ltkit_test {

// A folder of its own under the temporary folder, removed with its content.
class TempDir : public zqsupport::ScratchFolder {
public:
    TempDir();
    std::string path(const std::string& name) const { return File(name); }
};

WideString Wide(const std::string& s);

using zqsupport::ReadBytes;
using zqsupport::WriteBytes;

// A synthetic image in DIB layout (rows top-down here) and its description.
struct TestImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bits = 0;
    std::vector<RGBQUAD> palette;
    std::vector<std::uint8_t> rows;  // top-down
    std::size_t stride = 0;
};

// Patterns: every depth gets varied pixels; 24/32-bit images have smooth colour (so that
// lossy coding stays within small errors); `gray` gives gray palettes or gray pixels.
TestImage MakeImage(std::int32_t width, std::int32_t height, int bits, bool gray = false);

// A packed DIB of the image (header, palette, bottom-up rows).
std::vector<std::uint8_t> PackedDib(const TestImage& image);

// Makes the record hold the image (through the kernel's own DIB intake).
int FillRecord(BitmapRecord* bitmap, const TestImage& image);

// Every pixel of the record as 0x00RRGGBB (or 0xAARRGGBB with alpha for 32 bits).
std::vector<std::uint32_t> Colours(const BitmapRecord& bitmap, bool withAlpha = false);
std::vector<std::uint32_t> Colours(const TestImage& image, bool withAlpha = false);

// Largest per-channel difference of two colour lists of equal length.
int MaxChannelDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

// Depth and shape of the record.
struct Shape {
    std::int32_t width, height;
    int bits;
};
Shape ShapeOf(const BitmapRecord& bitmap);

// True when a program of that name is on the PATH.
bool HaveTool(const std::string& name);

}  // namespace ltkit_test
