// Strings toward the PDF writer: the calling thread's ANSI code page, never null.
#pragma once

#include <string>

#include "winapi.h"

namespace zq {

// A null string gives an empty one, as does a string that cannot be converted. A character
// the code page lacks becomes its default character ("?"), never a look-alike ("Ł" is no
// "L"), so no text reads as another.
std::string ToThreadAnsi(const WCHAR* text);

// The same without any substitution: false (and `out` empty) when the code page cannot
// hold every character of a non-empty text exactly, so that the text read back from the
// code page is the text itself, or it cannot be converted at all.
bool ToThreadAnsiExact(const WCHAR* text, std::string& out);

// The name of an existing file as the writer can open it: the name itself when the code page
// holds it exactly, else its short form when the code page holds that; false when neither.
bool ToThreadAnsiFileName(const WCHAR* path, std::string& out);

// The short (8.3) form of an existing file's path, or an empty string where the file system
// gives none (one file per platform).
WideString ShortPathOf(const WCHAR* path);

}  // namespace zq
