// The pages of one input that save and load write: the one --page names, those --pages
// lists, or every page. Several pages go into one file when the output type holds pages,
// else into one file each, named as split names its files ("scan.png" gives scan_001.png,
// scan_002.png, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"

namespace fcnv {

struct PageChoice {
    std::int32_t page = 0;  // --page; 0: not given
    std::string ranges;     // --pages; empty: not given
};

struct ChosenPages {
    std::int32_t count = 1;           // the input's pages (1 for a file without pages)
    std::vector<std::int32_t> pages;  // the pages to write, in order
};

// Empty when the input is described and every page asked for exists (chosen filled), else
// the failure line's text. label names the input in it.
std::string ChoosePages(IImgFcnv& object, const std::string& input, const std::string& label,
                        const PageChoice& choice, ChosenPages& chosen);

// The page argument of a load of one page: 0 for a file without pages.
inline std::int32_t LoadPageArgument(const ChosenPages& chosen, std::int32_t page) {
    return chosen.count > 1 ? page : 0;
}

// The file a page goes to when each page is a file of its own: "_NNN" before the extension.
std::string NumberedName(const std::string& path, std::int32_t page);

}  // namespace fcnv
