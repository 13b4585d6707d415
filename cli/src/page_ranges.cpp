#include "page_ranges.h"

#include <cctype>
#include <limits>

namespace fcnv {

namespace {

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
    return text.substr(begin, end - begin);
}

// A page number: digits only, from 1. Empty when it is one, else why not.
std::string ParsePage(const std::string& text, const std::string& item, std::int32_t& page) {
    if (text.empty()) return "\"" + item + "\" is not a page or range (2-4, 7, 5- or -3)";
    std::int64_t value = 0;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0)
            return "\"" + item + "\" is not a page or range (2-4, 7, 5- or -3)";
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return "page " + text + " is past any page count";
    }
    if (value == 0) return "pages are counted from 1, so there is no page 0";
    page = static_cast<std::int32_t>(value);
    return std::string();
}

}  // namespace

std::string ParsePageRanges(const std::string& text, std::vector<PageRange>& ranges) {
    ranges.clear();
    if (Trimmed(text).empty()) return "no pages given";
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item.empty()) return "an empty item in the page list \"" + text + "\"";
        PageRange range;
        const std::size_t dash = item.find('-');
        std::string problem;
        if (dash == std::string::npos) {
            problem = ParsePage(item, item, range.first);
            range.last = range.first;
        } else {
            const std::string from = Trimmed(item.substr(0, dash));
            const std::string to = Trimmed(item.substr(dash + 1));
            if (from.empty() && to.empty())
                return "\"" + item + "\" is not a page or range (2-4, 7, 5- or -3)";
            if (!from.empty()) problem = ParsePage(from, item, range.first);
            if (problem.empty() && !to.empty()) problem = ParsePage(to, item, range.last);
            if (problem.empty() && range.last != 0 && range.last < range.first)
                problem = "\"" + item + "\" runs backwards; give the lower page first";
        }
        if (!problem.empty()) return problem;
        ranges.push_back(range);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return std::string();
}

std::string SelectPages(const std::vector<PageRange>& ranges, std::int32_t pageCount,
                        std::vector<std::int32_t>& pages) {
    pages.clear();
    const std::string count = std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
    std::vector<bool> taken(static_cast<std::size_t>(pageCount > 0 ? pageCount : 0) + 1, false);
    for (const PageRange& range : ranges) {
        const std::int32_t last = range.last == 0 ? pageCount : range.last;
        if (range.first > pageCount)
            return "page " + std::to_string(range.first) + " is past the last page (there " +
                   (pageCount == 1 ? "is " : "are ") + count + ")";
        if (last > pageCount)
            return "page " + std::to_string(last) + " is past the last page (there " +
                   (pageCount == 1 ? "is " : "are ") + count + ")";
        for (std::int32_t page = range.first; page <= last; ++page) {
            if (taken[static_cast<std::size_t>(page)])
                return "page " + std::to_string(page) + " is named twice";
            taken[static_cast<std::size_t>(page)] = true;
            pages.push_back(page);
        }
    }
    return std::string();
}

std::string CheckPageRanges(const std::string& text) {
    std::vector<PageRange> ranges;
    return ParsePageRanges(text, ranges);
}

std::string CheckPageNumber(const std::string& text) {
    const std::string number = Trimmed(text);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return "\"" + text + "\" is not a page number (1 for the first page)";
    std::int32_t page = 0;
    return ParsePage(number, number, page);
}

}  // namespace fcnv
