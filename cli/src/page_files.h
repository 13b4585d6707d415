// The inputs of a document job as the library takes them, one page per file: every input is
// described first (the first that cannot be read is named with the reason), and a file of
// several pages (TIFF, PDF) becomes one temporary file per page, loaded and saved through
// the library itself, as does every PDF (the job reads no PDF itself) and, for XPS
// printing, every file that is not a BMP. The frames of an animated GIF are not pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "page_ranges.h"

namespace fcnv {

struct PageFileRequest {
    std::vector<std::string> inputs;
    std::vector<std::string> labels;  // how each input is named in messages; empty: its path
    bool everyPage = true;    // false: the first page of each input only
    std::vector<PageRange> ranges;  // when given: these pages of the inputs' pages in order
    bool bmpPages = false;    // every page handed over must be a BMP file (XPS printing)
    std::string folder;       // where the temporary page files go
};

struct PageFiles {
    std::vector<std::string> files;  // in page order
    std::vector<std::string> origin; // the input each file comes from
};

// Empty on success, else the failure line's text naming the input.
std::string MakePageFiles(IImgFcnv& object, const PageFileRequest& request, PageFiles& pages);

// After a job over these pages failed in a way that concerns an input: the first page file
// that does not load, named by its input (and page), or empty when every one loads.
std::string FindUnloadablePage(IImgFcnv& object, const PageFiles& pages);

}  // namespace fcnv
