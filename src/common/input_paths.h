// The paths of a list's files, each resolved once by the rule of the operation that reads
// them, so that the files read and the files the output guard checks are the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

enum class FolderJoin : std::uint8_t {
    kTrimmed,  // the folder's trailing punctuation trimmed first: the PDF job, the XPS print
    kAsHeld,   // the folder exactly as the list holds it: the toolkit's multi-image save
};

// "%s\%s" of the folder, joined by `join`, and the name.
WideString JoinInputPath(const WCHAR* folder, const WCHAR* name, FolderJoin join);

// The paths of the first `count` files of a checked list.
std::vector<WideString> ListInputPaths(const ImageFileList& files, std::int32_t count, FolderJoin join);

}  // namespace zq
