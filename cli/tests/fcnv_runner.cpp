/*
 * Prepares a scratch folder of sample scans for each test and reads back what the program left
 * there. SetUp probes the library, runs the sample generator in the folder and parses its manifest
 * into a map, from which Pages later answers. Fcnv runs the program in that same folder, and
 * ReadBmp checks a written bitmap's sizes against each other before marking it valid.
 */
#include "fcnv_runner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fcnv_test {

std::string BinDir() {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    return bin != nullptr ? bin : ".";
}

std::string SourceDir() {
    const char* source = std::getenv("ZQ_SOURCE_DIR");
    return source != nullptr ? source : ".";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

std::string Capture(const std::string& command) { return zqsupport::RunShell(command).output; }

namespace {

// Reads four bytes with the lowest first: 10 02 00 00 in hexadecimal gives 528. The caller must
// make sure that all four exist.
std::uint32_t Le32(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(data[at + static_cast<std::size_t>(i)]);
    return value;
}

}  // namespace

BmpImage ReadBmp(const std::string& path) {
    BmpImage image;
    const std::string data = ReadFile(path);
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return image;
    const std::uint32_t offset = Le32(data, 10);
    const std::uint32_t headerSize = Le32(data, 14);
    image.width = static_cast<std::int32_t>(Le32(data, 18));
    image.height = static_cast<std::int32_t>(Le32(data, 22));
    image.bits = static_cast<std::uint8_t>(data[28]) | static_cast<std::uint8_t>(data[29]) << 8;
    if (offset > data.size() || headerSize + 14 > offset || Le32(data, 2) != data.size()) return image;
    // The colour table is whatever lies between the header and the pixels. With a 40-byte header
    // and pixels at offset 1078 that is 1024 bytes, or 256 entries.
    image.palette.assign(data.begin() + 14 + headerSize, data.begin() + offset);
    image.pixels.assign(data.begin() + offset, data.end());
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.bits) + 31) / 32 * 4;
    // The height is negative for rows stored top-down, so its absolute value counts the rows.
    image.valid = image.pixels.size() == rowBytes * static_cast<std::size_t>(std::abs(image.height));
    return image;
}

void FcnvTest::SetUp() {
    ASSERT_TRUE(scratch_.Made());
    const Outcome probe = Fcnv({"xps-available"});
    // Only status 3 stops the set-up; any other answer of the probe lets it go on.
    ASSERT_NE(probe.status, 3) << "the library cannot be created here: " << probe.err;
    const Outcome samples = RunProgram(ProgramFile(BinDir(), "fcnv_make_samples"),
                                       {folder_, "--scale", "8", "--multipage"}, folder_);
    ASSERT_EQ(samples.status, 0) << samples.err;
    std::istringstream manifest(ReadFile(Path("manifest.txt")));
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // A line holds a name and then three numbers per page, so a multipage file gets several
        // entries, in page order.
        PageSize page;
        while (fields >> page.width >> page.height >> page.bits) manifest_[name].push_back(page);
    }
    ASSERT_EQ(manifest_.size(), 7u);
}

const std::vector<PageSize>& FcnvTest::Pages(const std::string& sample) const {
    // Static, so the reference returned for an unknown sample stays valid.
    static const std::vector<PageSize> none;
    const auto found = manifest_.find(sample);
    return found != manifest_.end() ? found->second : none;
}

std::vector<std::string> FcnvTest::Scans() const {
    return {"scan-01-colour.jpg", "scan-02-colour.jpg", "scan-03-gray.jpg",
            "scan-04-bilevel.tif", "scan-05-bilevel.tif", "scan-06-chart.png"};
}

Outcome FcnvTest::Fcnv(const std::vector<std::string>& arguments, const std::string& program) const {
    return RunProgram(program.empty() ? ProgramFile(BinDir(), "fcnv") : program, arguments, folder_);
}

}  // namespace fcnv_test
