// The last component of a path as the platform's path splitter sees it: after the last
// backslash or slash, and after a drive letter with its colon; split at its last full stop.
#pragma once

#include <cstddef>
#include <string_view>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

// Buffer sizes of the splitter's name and extension parts (255 characters and the
// terminator); a longer part does not fit.
constexpr std::size_t kPathPartCapacity = 256;

struct PathTail {
    WideStringView name;       // the component up to its last full stop
    WideStringView extension;  // from the last full stop, the full stop included
};

// Views into `path`, which must not be null. A full stop inside a folder name is not an
// extension; a component that starts with a full stop is all extension.
PathTail SplitPathTail(const WCHAR* path);

// Whether a part fits the splitter's buffers.
inline bool FitsPathPart(WideStringView part) { return part.size() < kPathPartCapacity; }

}  // namespace zq
