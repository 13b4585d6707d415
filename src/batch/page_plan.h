// What the batch job decides per listed file before converting it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "load/image_to_dib.h"

namespace zq {

struct PagePlan {
    explicit PagePlan(std::size_t count)
        : pageFormat(count),
          pageDepth(count),
          pageQuality(count),
          pageReader(count, PageReader::kToolkit),
          pageKept(count, 0) {}

    std::vector<std::int32_t> pageFormat;   // toolkit save format: 21 JPEG, 27 bilevel TIFF
    std::vector<std::int32_t> pageDepth;    // 24, 8 (a gray JPEG) or 1
    std::vector<std::int32_t> pageQuality;  // JPEG quality factor, 0 for bilevel pages
    // The reader that took the file in the first pass, which the conversion reads it with
    // again: a PDF's page is then the same image in both.
    std::vector<PageReader> pageReader;
    // Non-zero: the listed file itself is the page file (a JPEG kept as it stands); it is
    // neither converted nor deleted.
    std::vector<std::uint8_t> pageKept;
};

}  // namespace zq
