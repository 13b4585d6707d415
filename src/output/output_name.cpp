// Output naming.
#include "output/output_name.h"

#include <utility>

#include "common/trim_trailing_chars.h"
#include "common/type_codes.h"
#include "output/name_reading.h"
#include "output/path_tail.h"

namespace zq {

// Settles the name a save writes and removes that file again after a failure. The caller's string
// is assigned only once both refusals are past.
FcnvResult ComposeOutputName(const WCHAR* requestedPath, ImgFileType type, WideString& name) {
    if (requestedPath == nullptr) return FCNV_E_BAD_ARGUMENT;
    const WideStringView extension = SplitPathTail(requestedPath).extension;
    if (!FitsPathPart(extension)) return FCNV_E_BAD_ARGUMENT;

    WideString composed(requestedPath);
    // For "page.." the extension is a lone ".", so trimming takes both full stops before "." and
    // "bmp" go on.
    if (extension.empty() || extension == WIDE(".")) {
        TrimTrailingChars(composed);
        composed += WIDE('.');
        composed += GetTypeExtension(type);
    }
    name = std::move(composed);
    return FCNV_OK;
}

void DeleteComposedOutput(const WCHAR* name) {
    if (SystemReadsNameAsWritten(name)) DeleteFileW(name);
}

}  // namespace zq
