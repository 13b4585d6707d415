// Trimming of the trailing run of path punctuation from folder paths and names, so that
// "C:\out\" and "C:\out\.." both join as "C:\out".
#pragma once

#include <string>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

// Removes the final run of characters from the set \ / * ? < > " . (colon and vertical bar
// are not in it); characters of the set inside the string stay. A string made only of them
// becomes empty. In place; a null string is left alone.
void TrimTrailingChars(WCHAR* text);
void TrimTrailingChars(WideString& text);

}  // namespace zq
