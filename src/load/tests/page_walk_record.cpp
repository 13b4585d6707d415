#include "page_walk_record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "file_bytes.h"
#include "scanner_pdf.h"

namespace zqsupport {
namespace {

constexpr std::uint32_t kBufferSize = 1u << 20;
constexpr std::int32_t kMaxPages = 10000;

std::uint64_t Hash(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The packed DIB at the start of the buffer: its bytes' hash, with its size.
std::string Dib(const std::vector<std::uint8_t>& buffer) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bits = 0;
    std::uint32_t colors = 0;
    std::memcpy(&width, buffer.data() + 4, 4);
    std::memcpy(&height, buffer.data() + 8, 4);
    std::memcpy(&bits, buffer.data() + 14, 2);
    std::memcpy(&colors, buffer.data() + 32, 4);
    if (bits <= 8 && colors == 0) colors = 1u << bits;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : height);
    const std::uint64_t size =
        40 + std::uint64_t{colors} * 4 + (std::uint64_t(width) * bits + 31) / 32 * 4 * rows;
    if (width <= 0 || size > buffer.size()) return " bad-dib";
    return " " + std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits) + " " +
           std::to_string(Hash(buffer.data(), static_cast<std::size_t>(size)));
}

}  // namespace

std::string RecordPageWalk(IImgFcnv& object, const std::string& path, const std::string& splitFolder) {
    const WideString wide = Wide(path);
    std::string record;
    std::int32_t pages = 0;
    for (std::int32_t page = 1; page <= pages + 1; ++page) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int16_t bits = 0;
        std::int32_t count = 0;
        const FcnvResult r = object.GetImageInfoEx(wide.c_str(), &width, &height, &bits, &count, page);
        if (page == 1 && r == FCNV_OK) pages = std::min(count, kMaxPages);
        record += "info " + std::to_string(page) + " " + std::to_string(r) + " " + std::to_string(width) +
                  "x" + std::to_string(height) + "x" + std::to_string(bits) + " " + std::to_string(count) +
                  "\n";
    }

    std::vector<std::uint8_t> buffer(kBufferSize);
    FcnvResult r = object.OpenPageFile(wide.c_str(), buffer.data(), kBufferSize);
    record += "open " + std::to_string(r) + (r == FCNV_OK ? Dib(buffer) : std::string()) + "\n";
    for (std::int32_t page = 1; r == FCNV_OK && page <= pages + 1; ++page) {
        std::fill(buffer.begin(), buffer.end(), 0);
        const FcnvResult loaded = object.LoadPage(page, buffer.data(), kBufferSize);
        record += "page " + std::to_string(page) + " " + std::to_string(loaded) +
                  (loaded == FCNV_OK ? Dib(buffer) : std::string()) + "\n";
    }
    object.ClosePageFile();

    std::error_code ignored;
    std::filesystem::remove_all(splitFolder, ignored);
    std::filesystem::create_directories(splitFolder, ignored);
    std::int32_t split = 0;
    r = object.SplitToBmpFiles(wide.c_str(), Wide(splitFolder).c_str(), &split, nullptr, 0);
    record += "split " + std::to_string(r) + " " + std::to_string(split) + "\n";
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(splitFolder, ignored))
        names.insert(entry.path().filename().string());
    for (const std::string& name : names) {
        const std::vector<std::uint8_t> bytes = ReadBytes(splitFolder + "/" + name);
        record += "  " + name + " " + std::to_string(Hash(bytes.data(), bytes.size())) + "\n";
    }
    return record;
}

}  // namespace zqsupport
