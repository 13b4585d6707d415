// The name an output operation writes, from the path the caller asked for and the type.
#pragma once

#include <string>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

// A requested path with an extension (anything but a lone ".") is written as it is, whatever
// the type; otherwise its trailing punctuation is trimmed and "." plus the type's extension
// appended ("C:\scan\" as BMP gives "C:\scan.bmp"). -2 for a null path and for an extension
// longer than 255 characters, which the splitter's buffer cannot hold; the name is then
// left unchanged.
FcnvResult ComposeOutputName(const WCHAR* requestedPath, ImgFileType type, WideString& name);

// The clean-up of a failed save: deletes the file at the composed name, unless the system
// reads that name as another (Windows drops a trailing full stop, so the "scan." of a type
// without extension names the caller's own "scan", which the save never wrote). Such a name
// is left alone, and so is one the system cannot resolve.
void DeleteComposedOutput(const WCHAR* name);

}  // namespace zq
