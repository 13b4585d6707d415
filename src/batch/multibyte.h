// Strings toward the PDF writer: the calling thread's ANSI code page, never null.
#pragma once

#include <string>

#include "winapi.h"

namespace zq {

// A null string gives an empty one, as does a string the code page cannot take.
std::string ToThreadAnsi(const WCHAR* text);

// The same without any substitution: false (and `out` empty) when the code page cannot
// hold every character of a non-empty text, or it cannot be converted at all.
bool ToThreadAnsiExact(const WCHAR* text, std::string& out);

}  // namespace zq
