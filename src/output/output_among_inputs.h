// Whether an output would overwrite one of its own inputs: the same file by identity
// (volume and file index), so that links and other spellings of a name count too.
#pragma once

#include <cstdint>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

// True when `outputPath` names an existing file that is also one of the first `count`
// files of the list (each the list's folder joined with its name). A name that cannot be
// opened is no file, and so no input.
bool OutputIsAmongInputs(const WCHAR* outputPath, const ImageFileList& files, std::int32_t count);

}  // namespace zq
