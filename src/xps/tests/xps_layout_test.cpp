// The page layout of XPS printing: an image fills the printable area's width or height,
// whichever it reaches first, keeping its aspect ratio.
#include <gtest/gtest.h>

#include <cstdint>

#include "xps/xps_print.h"

namespace {

struct Layout {
    std::int64_t w, h, pw, ph;
    std::int64_t destinationWidth, destinationHeight;
};

void PrintTo(const Layout& c, std::ostream* os) { *os << c.w << "x" << c.h << "_on_" << c.pw << "x" << c.ph; }

class PageLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(PageLayout, KeepsTheAspectRatioInTheTopLeftCorner) {
    const Layout& c = GetParam();
    const zq::PageDestination d = zq::FitToPrintableArea(c.w, c.h, c.pw, c.ph);
    EXPECT_EQ(d.width, c.destinationWidth);
    EXPECT_EQ(d.height, c.destinationHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageLayout,
    ::testing::Values(Layout{1000, 2000, 4960, 7016, 3508, 7016},   // h = 9920: height filled
                      Layout{2000, 1000, 4960, 7016, 4960, 2480},   // h = 2480: width filled
                      Layout{2480, 3508, 4960, 7016, 4960, 7016},   // h equal to PH: height branch
                      Layout{1240, 1755, 4960, 7016, 4957, 7016},   // h = 7020 > PH
                      Layout{3, 2, 4961, 7016, 4961, 3307},         // truncated
                      Layout{262144, 262143, 4960, 7016, 4960, 4959}));  // no overflow

}  // namespace
