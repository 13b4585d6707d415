// --pages: the pages a command takes, as ranges ("2-4"), single pages ("7"), ranges open to
// the last page ("5-") or from the first ("-3"), separated by commas ("2-4,7"). The text is
// checked when the command line is read; the pages against the page count before anything
// is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fcnv {

struct PageRange {
    std::int32_t first = 1;
    std::int32_t last = 0;  // 0: to the last page
};

// Empty when text is a list of ranges (ranges filled, in the order given), else why not, in
// words ("pages are counted from 1", "4-2 runs backwards").
std::string ParsePageRanges(const std::string& text, std::vector<PageRange>& ranges);

// The pages the ranges take of pageCount pages, in the order given. Empty when every page
// exists and none is taken twice, else why not ("page 9 is past the last page, 3").
std::string SelectPages(const std::vector<PageRange>& ranges, std::int32_t pageCount,
                        std::vector<std::int32_t>& pages);

// CLI11-style checks of --pages and --page: empty when text parses, else the reason.
std::string CheckPageRanges(const std::string& text);
std::string CheckPageNumber(const std::string& text);

}  // namespace fcnv
