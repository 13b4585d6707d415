// Whether an output would overwrite one of its own inputs: the same file by identity
// (volume and file index), so that links and other spellings of a name count too.
#pragma once

#include <string>
#include <vector>

#include "winapi.h"

namespace zq {

// True when `outputPath` names an existing file that is also one of `inputs`, the paths
// the operation reads (common/input_paths.h). A name that cannot be opened is no file, and
// so no input.
bool OutputIsAmongInputs(const WCHAR* outputPath, const std::vector<WideString>& inputs);

}  // namespace zq
