// The platform path splitter's view of a path's last component.
#include "output/path_tail.h"

namespace zq {

PathTail SplitPathTail(const WCHAR* path) {
    const std::u16string_view whole(path);
    std::size_t start = 0;
    // A drive letter with its colon ("C:page") is not part of the component.
    if (whole.size() >= 2 && whole[1] == u':') start = 2;
    const std::size_t separator = whole.find_last_of(u"\\/");
    if (separator != std::u16string_view::npos && separator + 1 > start) start = separator + 1;

    const std::u16string_view component = whole.substr(start);
    const std::size_t dot = component.rfind(u'.');
    if (dot == std::u16string_view::npos) return PathTail{component, std::u16string_view()};
    return PathTail{component.substr(0, dot), component.substr(dot)};
}

}  // namespace zq
