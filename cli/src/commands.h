// The subcommands of fcnv. Each takes its parsed options, drives the library and returns
// the program's exit status (result_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"

namespace fcnv {

struct InfoOptions {
    std::vector<std::string> files;
    std::int32_t page = 0;  // 0: not given
    bool json = false;
};

struct LoadOptions {
    std::string file;
    std::string output;
    std::string type;
    std::int32_t page = 0;
    std::uint16_t bitsPerPixel = 0;
};

// The output and its type options, shared by save, multi and pdf.
struct OutputOptions {
    std::string output;
    std::string type;         // empty: from the output's extension
    bool bilevel = false;
    std::string quality;      // empty: not given; else a level or a percentage (quality_level.h)
    bool compress = false;
};

struct SaveOptions {
    std::string input;
    OutputOptions format;
    std::int32_t page = 0;  // 0: not given
    std::string pages;      // --pages (page_ranges.h); empty: not given
};

struct MultiOptions {
    std::vector<std::string> files;
    OutputOptions format;
    bool firstPage = false;   // the first page of each file only
    std::string pages;        // --pages over the pages of the files in order
};

struct SplitOptions {
    std::string file;
    std::string folder;
    std::string pages;
};

struct PdfOptions {
    std::vector<std::string> files;
    OutputOptions format;
    bool firstPage = false;
    std::string pages;
    std::string title;
    std::string setup;
    bool fitA4 = false;
    bool group4 = false;
};

struct ExtractOptions {
    std::vector<std::string> files;
    std::string folder;
    std::string pages;  // empty: every page; else a page list (page_ranges.h)
};

int RunInfo(const InfoOptions& options);
int RunLoad(const LoadOptions& options);
int RunSave(const SaveOptions& options);
int RunMulti(const MultiOptions& options);
int RunSplit(const SplitOptions& options);
int RunPdf(const PdfOptions& options);
int RunExtract(const ExtractOptions& options);
int RunXpsAvailable();

struct PageFileRequest;
struct ResolvedFormat;
struct WorkPlace;
// The pages of a request as the pages of one TIFF or XPS file (multi, and save of several
// pages): reports its own failure and returns the exit status.
int SaveAsOneFile(const char* command, IImgFcnv& object, const PageFileRequest& request,
                  const ResolvedFormat& format, bool bilevel, const std::string& output,
                  const WorkPlace& place);

}  // namespace fcnv
