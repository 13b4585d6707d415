// Default load and save options.
#include <cstring>

#include "file/file_api.h"

namespace ltkit {

// Both functions take a record only when the caller's size equals the toolkit's own, then zero it,
// stamp that size and preset page 1. A save record prepared this way passes SaveFile's size check
// with no option flags set.
int GetDefaultLoadOptions(LoadOptionRecord* options, std::uint32_t structSize) {
    if (options == nullptr || structSize != sizeof(LoadOptionRecord)) return LTKIT_ERROR_INVALID_PARAMETER;
    std::memset(options, 0, sizeof *options);
    options->structSize = sizeof(LoadOptionRecord);
    options->pageNumber = 1;
    return LTKIT_SUCCESS;
}

int GetDefaultSaveOptions(SaveOptionRecord* options, std::uint32_t structSize) {
    if (options == nullptr || structSize != sizeof(SaveOptionRecord)) return LTKIT_ERROR_INVALID_PARAMETER;
    std::memset(options, 0, sizeof *options);
    options->structSize = sizeof(SaveOptionRecord);
    options->pageNumber = 1;
    return LTKIT_SUCCESS;
}

}  // namespace ltkit
