// Runs fcnv as a subprocess in a scratch folder of sample scans, and reads what it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fcnv_process.h"
#include "outside_shell.h"
#include "scratch_folder.h"

namespace fcnv_test {

// One page as the sample generator drew it.
struct PageSize {
    int width = 0;
    int height = 0;
    int bits = 0;
};

// Width, height, depth and pixel rows of a BMP file as fcnv load writes it.
struct BmpImage {
    bool valid = false;
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<std::uint8_t> pixels;  // the rows, as stored
    std::vector<std::uint8_t> palette;
};

std::string BinDir();
std::string SourceDir();
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Runs a native shell command line and returns its standard output.
std::string Capture(const std::string& command);
BmpImage ReadBmp(const std::string& path);

// A scratch folder with sample scans (scaled down) and the manifest of their pages.
class FcnvTest : public ::testing::Test {
protected:
    void SetUp() override;

    // fcnv with these arguments, run in the scratch folder; stdout and stderr kept apart.
    Outcome Fcnv(const std::vector<std::string>& arguments, const std::string& program = "") const;

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    const std::vector<PageSize>& Pages(const std::string& sample) const;
    // The six scans of the demo, in page order.
    std::vector<std::string> Scans() const;

    zqsupport::ScratchFolder scratch_{"fcnv-test"};
    const std::string folder_ = scratch_.Path();
    std::map<std::string, std::vector<PageSize>> manifest_;
};

}  // namespace fcnv_test
