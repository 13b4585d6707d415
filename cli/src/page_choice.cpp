#include "page_choice.h"

#include <cstdio>

#include "host_paths.h"
#include "input_check.h"
#include "page_ranges.h"
#include "path_parts.h"

namespace fcnv {

std::string ChoosePages(IImgFcnv& object, const std::string& input, const std::string& label,
                        const PageChoice& choice, ChosenPages& chosen) {
    std::int32_t width = 0, height = 0, count = 0;
    std::int16_t bits = 0;
    const FcnvResult result = object.GetImageInfo(WidePath(input).c_str(), &width, &height, &bits, &count);
    if (result != FCNV_OK) return InputFailure(input, "GetImageInfo", result, label);
    // Only TIFF and PDF files have pages; the frames of an animated GIF are not pages.
    const FileKind kind = KindOf(input);
    chosen.count = (kind == FileKind::kTiff || kind == FileKind::kPdf) && count > 1 ? count : 1;
    chosen.pages.clear();
    std::vector<PageRange> ranges;
    if (choice.page != 0) {
        ranges.push_back(PageRange{choice.page, choice.page});
    } else if (!choice.ranges.empty()) {
        const std::string problem = ParsePageRanges(choice.ranges, ranges);
        if (!problem.empty()) return "--pages: " + problem;
    } else {
        ranges.push_back(PageRange{1, 0});
    }
    const std::string problem = SelectPages(ranges, chosen.count, chosen.pages);
    if (!problem.empty()) return label + ": " + (choice.page != 0 ? "--page: " : "--pages: ") + problem;
    return std::string();
}

std::string NumberedName(const std::string& path, std::int32_t page) {
    const std::string name = NameOf(path);
    const std::size_t dot = name.find_last_of('.');
    const std::size_t cut =
        dot == std::string::npos || dot == 0 ? path.size() : path.size() - (name.size() - dot);
    char number[16];
    std::snprintf(number, sizeof number, "_%03d", static_cast<int>(page));
    return path.substr(0, cut) + number + path.substr(cut);
}

}  // namespace fcnv
