// Strings toward the PDF writer: the calling thread's ANSI code page, never null.
#pragma once

#include <string>

#include "winapi.h"

namespace zq {

// A null string gives an empty one, as does a string the code page cannot take.
std::string ToThreadAnsi(const WCHAR* text);

}  // namespace zq
