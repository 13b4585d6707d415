// Paths as the platform sees them: UTF-16 with '\' or '/' separators in, UTF-8 with '/' out.
#pragma once

#include <string>

#include "winapi/types.h"

namespace winapi {

// False (last error ERROR_INVALID_NAME, or ERROR_INVALID_PARAMETER for null) when the
// name is null, empty or not valid UTF-16. Never alters a name silently otherwise. Throws
// std::bad_alloc when memory runs out, as the layer's internals do (export_guard.h).
bool ToNativePath(LPCWSTR path, std::string& out);

// Back to UTF-16, for names the platform composes.
std::u16string FromNativePath(const std::string& path);

}  // namespace winapi
