// Path cases of the host's pieces in the platform's own spelling (path_cases_posix.cpp,
// path_cases_windows.cpp): file lists as one folder and names inside it, and the parts of
// an output path.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "winapi.h"

namespace fcnv {

struct GroupCase {
    const char* name;
    std::vector<std::string> paths;
    std::string folder;
    std::vector<std::string> names;
};

// Paths that cannot form one list: a PathError names the one at `refused`.
struct RefusedGroupCase {
    const char* name;
    std::vector<std::string> paths;
    std::size_t refused;
};

inline void PrintTo(const GroupCase& test, std::ostream* out) { *out << test.name; }
inline void PrintTo(const RefusedGroupCase& test, std::ostream* out) { *out << test.name; }

struct PartsCase {
    const char* path;
    std::string folder;
    std::string name;
};

std::vector<GroupCase> FileGroupCases();
std::vector<RefusedGroupCase> RefusedGroupCases();
std::vector<PartsCase> PathPartsCases();
// An absolute UTF-8 path with a letter outside ASCII, and its wide form.
struct WideCase {
    std::string path;
    WideString wide;
};
WideCase AbsoluteWideCase();

}  // namespace fcnv
