// The subcommands of fcnv. Each takes its parsed options, drives the library and returns
// the program's exit status (result_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fcnv {

struct InfoOptions {
    std::string file;
    std::int32_t page = 0;  // 0: not given
    bool json = false;
};

struct LoadOptions {
    std::string file;
    std::string output;
    std::int32_t page = 0;
    std::uint16_t bitsPerPixel = 0;
};

// Shared by save and multi.
struct OutputOptions {
    std::string type;
    bool bilevel = false;
    std::int32_t quality = 0;  // 0: not given
    bool compress = false;
};

struct SaveOptions {
    std::string input;
    std::string output;
    OutputOptions format;
};

struct MultiOptions {
    std::string output;
    std::vector<std::string> files;
    OutputOptions format;
};

struct SplitOptions {
    std::string file;
    std::string folder;
};

struct PdfOptions {
    std::string output;
    std::vector<std::string> files;
    bool bilevel = false;
    std::int32_t quality = 0;
    std::string title;
    std::string setup;
    bool fitA4 = false;
};

int RunInfo(const InfoOptions& options);
int RunLoad(const LoadOptions& options);
int RunSave(const SaveOptions& options);
int RunMulti(const MultiOptions& options);
int RunSplit(const SplitOptions& options);
int RunPdf(const PdfOptions& options);
int RunXpsAvailable();

}  // namespace fcnv
