/*
 * Builds the scans that the batch tests convert and wraps the outside world they check against.
 * WriteBmp lays out a bitmap byte by byte and asks a pattern function for its pixels, so a test
 * can later call the same pattern to judge a decoded page. The other helpers run shell tools, and
 * move and list the temporary folder through an environment variable that holds for the whole
 * process.
 */
#include "batch_fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "outside_shell.h"
#include "temp_root.h"

namespace batchtest {
namespace {

// Low byte first, as BMP headers need, whatever the byte order of the machine.
void Put16(std::ofstream& out, std::uint32_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::ofstream& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

void WriteBmp(const std::string& path, int width, int height, int bits, int dpi,
              const std::function<std::uint32_t(int, int)>& pixel) {
    // Rows are padded to whole 32-bit words: 33 pixels of 24 bits are 792 bits, which round up to
    // 25 words, or 100 bytes.
    const std::uint32_t stride = ((static_cast<std::uint32_t>(width) * bits + 31) / 32) * 4;
    const std::uint32_t palette = bits == 1 ? 8 : 0;
    const std::uint32_t offset = 14 + 40 + palette;
    const std::uint32_t size = offset + stride * static_cast<std::uint32_t>(height);
    std::ofstream out(path, std::ios::binary);
    out.put('B');
    out.put('M');
    Put32(out, size);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, 0);
    Put32(out, stride * static_cast<std::uint32_t>(height));
    // Dots per inch become pixels per metre, rounded down: 200 dpi gives 7874.
    const auto ppm = static_cast<std::uint32_t>(dpi * 10000 / 254);
    Put32(out, ppm);
    Put32(out, ppm);
    Put32(out, bits == 1 ? 2 : 0);
    Put32(out, 0);
    if (bits == 1) {
        Put32(out, 0x000000);  // index 0 black
        Put32(out, 0xFFFFFF);  // index 1 white
    }
    std::vector<char> row(stride);
    // A positive height in the header means bottom-up rows, so the last row is written first.
    for (int y = height - 1; y >= 0; --y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = pixel(x, y);
            if (bits == 1) {
                // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
                if (value != 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
            } else {
                // BMP stores blue, green, red, so the low byte of 0xRRGGBB goes first.
                row[static_cast<std::size_t>(x * 3)] = static_cast<char>(value & 0xFF);
                row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<char>((value >> 8) & 0xFF);
                row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<char>((value >> 16) & 0xFF);
            }
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

std::uint32_t BilevelPattern(int x, int y) {
    // 1 = white, 0 = black: bars of "text" lines with gaps.
    const bool line = (y / 12) % 3 == 1 && (x / 7) % 5 != 4 && x > 20 && x < 280;
    return line ? 0 : 1;
}

std::uint32_t ColourPattern(int x, int y) {
    const auto r = static_cast<std::uint32_t>((x * 255) / 320);
    const auto g = static_cast<std::uint32_t>((y * 255) / 240);
    const auto b = static_cast<std::uint32_t>(128);
    return (r << 16) | (g << 8) | b;
}

std::string RunTool(const std::string& command, int* status) {
    const zqsupport::ShellResult result = zqsupport::RunShell(command + " 2>&1");
    if (status != nullptr) *status = result.status;
    return result.output;
}

bool HaveTool(const std::string& name) { return zqsupport::HaveNativeTool(name); }

std::string Q(const std::string& path) { return zqsupport::ShellQuotePath(path); }

// Widens byte by byte, which is right for ASCII text only.
WideString Wide(const std::string& text) { return WideString(text.begin(), text.end()); }

std::vector<std::string> BatchTempFiles() {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(zqsupport::PlatformTempFolder(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("PMT", 0) == 0) names.push_back(name);
    }
    return names;
}

void SetTempRoot(const std::string& folder) {
    if (folder.empty()) {
        ::unsetenv(zqsupport::kTempRootVariable);
    } else {
        ::setenv(zqsupport::kTempRootVariable, folder.c_str(), 1);
    }
}

}  // namespace batchtest
