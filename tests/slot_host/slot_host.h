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

// Runs every slot of the objects that create makes; samples holds fcnv_make_samples' files,
// output is an existing folder with an empty split subfolder. Returns 0 when the calls could
// be made (whatever they answered), 3 when there is no factory.
int RunSlots(PFN_CreateImgFcnvClass create, const WCHAR* samples, const WCHAR* output);

// The factory as a host that loads the library finds it: LoadLibraryW of ZqPmFcnv.dll, then
// GetProcAddress; null when either fails.
PFN_CreateImgFcnvClass FactoryByName();

// The factory the host's entry point uses: FactoryByName, or the import that a link against
// the package's ZqPmFcnv.lib resolves (msvc/factory_*.cpp).
PFN_CreateImgFcnvClass HostFactory();
