/*
 * Supplies the Windows tables for four path jobs: grouping files under one folder, refusing a list
 * that has none, splitting a path into folder and name, and converting a UTF-8 path to a wide one.
 * Each call builds its value anew from literals and shares no state, so the order of calls is
 * free.
 */
#include "path_cases.h"

namespace fcnv {

// A row holds its name, the input paths, the deepest folder they share and each path relative to
// it. Whole components count, so C:\scan and C:\scans share only C:\. Where case differs, the
// first path's spelling is expected.
std::vector<GroupCase> FileGroupCases() {
    return {
        {"OneFile", {"C:\\scans\\a.tif"}, "C:\\scans", {"a.tif"}},
        {"SameFolder", {"C:\\scans\\a.tif", "C:\\scans\\b.jpg"}, "C:\\scans", {"a.tif", "b.jpg"}},
        {"Nested", {"C:\\scans\\a.tif", "C:\\scans\\in\\b.jpg", "C:\\scans\\in\\deep\\c.png"}, "C:\\scans",
         {"a.tif", "in\\b.jpg", "in\\deep\\c.png"}},
        {"Siblings", {"C:\\s\\one\\a.tif", "C:\\s\\two\\b.tif"}, "C:\\s", {"one\\a.tif", "two\\b.tif"}},
        {"OnlyTheDriveInCommon", {"C:\\a\\x.tif", "C:\\b\\y.tif"}, "C:\\", {"a\\x.tif", "b\\y.tif"}},
        {"PrefixOfANameIsNoFolder", {"C:\\scan\\a.tif", "C:\\scans\\b.tif"}, "C:\\", {"scan\\a.tif", "scans\\b.tif"}},
        {"DotsResolved", {"C:\\s\\in\\..\\a.tif", "C:\\s\\.\\b.tif"}, "C:\\s", {"a.tif", "b.tif"}},
        {"OrderKept", {"C:\\s\\z.tif", "C:\\s\\a.tif", "C:\\s\\m.tif"}, "C:\\s", {"z.tif", "a.tif", "m.tif"}},
        // Either separator; a folder and a drive in any case are the same.
        {"SlashesToo", {"C:/scans/a.tif", "C:\\scans/in\\b.jpg"}, "C:\\scans", {"a.tif", "in\\b.jpg"}},
        {"CaseDoesNotCount", {"C:\\Scans\\a.tif", "c:\\SCANS\\b.tif"}, "C:\\Scans", {"a.tif", "b.tif"}},
        {"Share", {"\\\\server\\share\\s\\a.tif", "\\\\server\\share\\s\\in\\b.tif"}, "\\\\server\\share\\s",
         {"a.tif", "in\\b.tif"}},
    };
}

// In the first row \xC3 opens a two-byte UTF-8 sequence, but the bracket after it is no
// continuation byte.
std::vector<RefusedGroupCase> RefusedGroupCases() {
    return {
        {"NotUtf8", {"C:\\s\\a.tif", "C:\\s\\\xC3(.tif"}, 1},
        {"Empty", {"C:\\s\\a.tif", ""}, 1},
        // One list has one folder: files on two drives have none.
        {"TwoDrives", {"C:\\s\\a.tif", "D:\\s\\b.tif"}, 1},
        {"DriveAndShare", {"C:\\s\\a.tif", "\\\\server\\share\\b.tif"}, 1},
    };
}

std::vector<PartsCase> PathPartsCases() {
    return {
        {"out.tif", ".", "out.tif"},
        {"a\\out.tif", "a", "out.tif"},
        {"a/out.tif", "a", "out.tif"},
        {"a\\b/out.tif", "a\\b", "out.tif"},
        {"C:\\out.tif", "C:\\", "out.tif"},
        {"C:/out.tif", "C:/", "out.tif"},
        {"C:out.tif", "C:", "out.tif"},  // the drive's current folder
        {"C:\\a\\out.tif", "C:\\a", "out.tif"},
        {"\\out.tif", "\\", "out.tif"},
        {"\\\\server\\share\\out.tif", "\\\\server\\share\\", "out.tif"},
        {"\\\\server\\share\\a\\out.tif", "\\\\server\\share\\a", "out.tif"},
    };
}

// Bytes C3 A4 are the UTF-8 form of U+00E4.
WideCase AbsoluteWideCase() { return {"C:\\s\\M\xC3\xA4rz.tif", WIDE("C:\\s\\M\u00E4rz.tif")}; }

}  // namespace fcnv
