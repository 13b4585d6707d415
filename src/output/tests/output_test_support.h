// Helpers of the output tests: a real conversion object, scratch folders, synthetic DIBs,
// decoders of the written files (the library's own loader and outside libraries), and a
// message-only window that collects progress notices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "file_bytes.h"
#include "scratch_folder.h"
#include "winapi.h"

namespace output_test {

WideString Wide(const std::string& s);

// A folder of its own under the temporary folder, removed with its content.
class TempDir : public zqsupport::ScratchFolder {
public:
    TempDir() : ScratchFolder("output_test") {}
    const std::string& path() const { return Path(); }
    std::string path(const std::string& name) const { return File(name); }
    // The same, joined with a backslash as a Windows host would.
    WideString wide(const std::string& name) const { return Wide(Path() + "\\" + name); }
};

bool Exists(const std::string& path);
using zqsupport::ReadBytes;
using zqsupport::WriteBytes;
// Names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);

// Pixels as 0x00RRGGBB, top row first.
struct Pixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bits = 0;  // depth the file or DIB holds
    std::vector<std::uint32_t> rgb;
};

// A packed DIB (bottom-up rows): 24-bit smooth colour, 8-bit gray palette or 1-bit, the
// pattern varied by `seed`.
std::vector<std::uint8_t> MakeDib(std::int32_t width, std::int32_t height, int bits, int seed = 0);
// The pixels a packed DIB describes (1, 4, 8 with palette, 24 and 32 bits).
Pixels DibPixels(const std::uint8_t* dib, std::size_t size);

// Decoders. An empty result (width 0) when the file is not of that format.
Pixels DecodePng(const std::string& path);
Pixels DecodeJpeg(const std::string& path);
Pixels DecodeTiff(const std::string& path, int directory = 0);
int TiffDirectoryCount(const std::string& path);
int TiffCompression(const std::string& path, int directory = 0);
// Through ImageMagick's convert; empty when it is not installed or fails.
Pixels DecodeWithImageMagick(const std::string& path);
bool HaveTool(const char* name);
// Output of a command line of the machine's shell (stdout), empty on failure.
std::string RunCommand(const std::string& command);
// A path of ours as the outside program sees it, quoted for its shell.
std::string ToolPath(const std::string& path);

// Largest per-channel difference; -1 when the sizes differ.
int MaxChannelDifference(const Pixels& a, const Pixels& b);
// Mean per-channel difference; -1 when the sizes differ.
double MeanChannelDifference(const Pixels& a, const Pixels& b);
// Every pixel pure black or white.
bool IsBlackAndWhite(const Pixels& p);

// A message-only window of the calling thread; Drain() takes every queued notice of the
// given message number and returns their percentages.
class ProgressWindow {
public:
    ProgressWindow();
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
    HWND handle() const { return window_; }
    std::vector<std::int32_t> Drain(std::uint32_t message);

private:
    HWND window_;
};

constexpr std::uint32_t kProgressMessage = WM_USER + 17;

}  // namespace output_test

namespace output_test {

// The file (page `page` of it, from 1) loaded by the library, as the host would.
Pixels LoadWithLibrary(IImgFcnv* object, const WideString& path, int page = 1);

}  // namespace output_test
