/*
 * Tables of POSIX paths with the results expected for them, where only the slash separates
 * folders, and backslashes and drive letters are plain characters.
 */
#include "path_cases.h"

namespace fcnv {

// The common folder is cut at whole names: /scan and /scans share only the root, not "/scan".
std::vector<GroupCase> FileGroupCases() {
    return {
        {"OneFile", {"/scans/a.tif"}, "/scans", {"a.tif"}},
        {"SameFolder", {"/scans/a.tif", "/scans/b.jpg"}, "/scans", {"a.tif", "b.jpg"}},
        {"Nested", {"/scans/a.tif", "/scans/in/b.jpg", "/scans/in/deep/c.png"}, "/scans",
         {"a.tif", "in/b.jpg", "in/deep/c.png"}},
        {"Siblings", {"/s/one/a.tif", "/s/two/b.tif"}, "/s", {"one/a.tif", "two/b.tif"}},
        {"OnlyTheRootInCommon", {"/a/x.tif", "/b/y.tif"}, "/", {"a/x.tif", "b/y.tif"}},
        {"PrefixOfANameIsNoFolder", {"/scan/a.tif", "/scans/b.tif"}, "/", {"scan/a.tif", "scans/b.tif"}},
        {"DotsResolved", {"/s/in/../a.tif", "/s/./b.tif"}, "/s", {"a.tif", "b.tif"}},
        {"OrderKept", {"/s/z.tif", "/s/a.tif", "/s/m.tif"}, "/s", {"z.tif", "a.tif", "m.tif"}},
        // Names differ in case: two folders here.
        {"CaseCounts", {"/S/a.tif", "/s/b.tif"}, "/", {"S/a.tif", "s/b.tif"}},
        {"BackslashIsPartOfAName", {"/s/a\\b.tif"}, "/s", {"a\\b.tif"}},
    };
}

// In the first case the byte C3 opens a two-byte UTF-8 sequence that "(" cannot continue. Both
// cases refuse index 1, the second path.
std::vector<RefusedGroupCase> RefusedGroupCases() {
    return {{"NotUtf8", {"/s/a.tif", "/s/\xC3(.tif"}, 1}, {"Empty", {"/s/a.tif", ""}, 1}};
}

// A path without a slash gets the folder ".", and a doubled slash counts as one.
std::vector<PartsCase> PathPartsCases() {
    return {
        {"out.tif", ".", "out.tif"},       {"a/out.tif", "a", "out.tif"},       {"/out.tif", "/", "out.tif"},
        {"/a/b/out.tif", "/a/b", "out.tif"}, {"a//out.tif", "a", "out.tif"},    {"a\\out.tif", ".", "a\\out.tif"},
        {"C:out.tif", ".", "C:out.tif"},
    };
}

// C3 A4 is the UTF-8 form of U+00E4, so both strings spell the same path.
WideCase AbsoluteWideCase() { return {"/s/M\xC3\xA4rz.tif", WIDE("/s/M\u00E4rz.tif")}; }

}  // namespace fcnv
