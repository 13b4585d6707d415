// A host that drives every slot of the interface on sample files and writes what it got (a
// line per call in results.txt, and the DIBs and files the calls made) into a folder. Built
// natively and, for Windows, with Microsoft's C++ ABI and no C++ runtime: the two folders it
// writes must be the same byte for byte.
#pragma once

#include "ZqPmFcnv.h"

// A wide literal in the spelling of the compiler's WCHAR.
#if defined(_WIN32)
#define HOST_TEXT_LITERAL(text) L##text
#else
#define HOST_TEXT_LITERAL(text) u##text
#endif
#define HOST_TEXT(text) HOST_TEXT_LITERAL(text)

// Runs every slot; samples holds fcnv_make_samples' files, output is an existing folder with
// an empty split subfolder. Returns 0 when the calls could be made (whatever they answered).
int RunSlots(const WCHAR* samples, const WCHAR* output);
