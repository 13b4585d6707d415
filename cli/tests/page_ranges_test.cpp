// --pages lists: the pages each list takes of a page count, and the reason for every list or
// page that does not fit.
#include <gtest/gtest.h>

#include "page_ranges.h"

namespace fcnv {
namespace {

struct RangeCase {
    const char* name;
    const char* text;
    std::int32_t pageCount;
    std::vector<std::int32_t> pages;  // empty: refused
    const char* reason;               // a part of the refusal
};

void PrintTo(const RangeCase& test, std::ostream* out) { *out << test.name; }

class PageRangesTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PageRangesTest, PagesOrReason) {
    const RangeCase& test = GetParam();
    std::vector<PageRange> ranges;
    std::string problem = ParsePageRanges(test.text, ranges);
    EXPECT_EQ(problem, CheckPageRanges(test.text));
    std::vector<std::int32_t> pages;
    if (problem.empty()) problem = SelectPages(ranges, test.pageCount, pages);
    if (test.pages.empty()) {
        EXPECT_NE(problem.find(test.reason), std::string::npos) << problem;
        EXPECT_TRUE(pages.empty() || !problem.empty());
        return;
    }
    EXPECT_EQ(problem, "");
    EXPECT_EQ(pages, test.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PageRangesTest,
    ::testing::ValuesIn(std::vector<RangeCase>{
        {"RangeAndPage", "2-4,7", 9, {2, 3, 4, 7}, ""},
        {"OpenToTheEnd", "5-", 7, {5, 6, 7}, ""},
        {"OpenFromTheStart", "-3", 7, {1, 2, 3}, ""},
        {"OrderKept", "6,1-2", 6, {6, 1, 2}, ""},
        {"SpacesAround", " 1 , 3 - 4 ", 4, {1, 3, 4}, ""},
        {"LastPageExactly", "3-3", 3, {3}, ""},
        {"OpenRangeOnTheLastPage", "3-", 3, {3}, ""},
        {"PastTheLastPage", "2-4", 3, {}, "page 4 is past the last page (there are 3 pages)"},
        {"StartPastTheLastPage", "9-", 3, {}, "page 9 is past the last page"},
        {"OnePageFile", "2", 1, {}, "there is 1 page"},
        {"PageZero", "0-2", 5, {}, "counted from 1"},
        {"Backwards", "4-2", 5, {}, "\"4-2\" runs backwards"},
        {"Twice", "1-3,2", 5, {}, "page 2 is named twice"},
        {"EmptyItem", "1,,2", 5, {}, "an empty item"},
        {"Empty", "", 5, {}, "no pages given"},
        {"Words", "first", 5, {}, "\"first\" is not a page or range"},
        {"BareDash", "-", 5, {}, "\"-\" is not a page or range"},
        {"TwoDashes", "1-2-3", 5, {}, "\"1-2-3\" is not a page or range"},
        {"Negative", "--2", 5, {}, "not a page or range"},
        {"Huge", "99999999999", 5, {}, "past any page count"},
    }),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(PageNumber, CountedFromOneInWords) {
    EXPECT_EQ(CheckPageNumber("1"), "");
    EXPECT_EQ(CheckPageNumber("2147483647"), "");
    EXPECT_EQ(CheckPageNumber("0"), "pages are counted from 1, so there is no page 0");
    EXPECT_EQ(CheckPageNumber("2147483648"), "page 2147483648 is past any page count");
    EXPECT_EQ(CheckPageNumber("-1"), "\"-1\" is not a page number (1 for the first page)");
    EXPECT_EQ(CheckPageNumber("two"), "\"two\" is not a page number (1 for the first page)");
}

}  // namespace
}  // namespace fcnv
