// The platform path splitter's view of a path's last component.
#include "output/path_tail.h"

namespace zq {

PathTail SplitPathTail(const WCHAR* path) {
    const WideStringView whole(path);
    std::size_t start = 0;
    // A drive letter with its colon ("C:page") is not part of the component.
    if (whole.size() >= 2 && whole[1] == WIDE(':')) start = 2;
    const std::size_t separator = whole.find_last_of(WIDE("\\/"));
    if (separator != WideStringView::npos && separator + 1 > start) start = separator + 1;

    const WideStringView component = whole.substr(start);
    const std::size_t dot = component.rfind(WIDE('.'));
    if (dot == WideStringView::npos) return PathTail{component, WideStringView()};
    return PathTail{component.substr(0, dot), component.substr(dot)};
}

}  // namespace zq
