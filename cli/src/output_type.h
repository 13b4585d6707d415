// Output types by name and by extension, and the type a command line's output gets: the
// one --type names, else the one its extension says.
#pragma once

#include <string>
#include <vector>

#include "ZqPmFcnv.h"

namespace fcnv {

// The type of a name as --type or an extension gives it, case-insensitively: bmp, png,
// jpg or jpeg, tif or tiff, xps, pdf. 0 for any other name.
ImgFileType TypeFromName(const std::string& name);

// The extension the library gives a name of that type ("tif"), without the dot.
const char* TypeExtension(ImgFileType type);

// The file an output argument names and the type written there.
struct OutputTarget {
    ImgFileType type = 0;
    std::string path;  // as given, or with the type's extension added when it has none
    bool stream = false;  // standard output ("-") or a device or FIFO: written into as it is named
};

// Resolves the output of a command that writes one of the types in writable. Empty when it
// fits (target filled), else the usage error: no type at all, an extension that contradicts
// --type, or a type the command does not write. A stream output keeps its name as given.
std::string ResolveOutput(const std::string& output, const std::string& typeOption,
                          const std::vector<ImgFileType>& writable, OutputTarget& target);

}  // namespace fcnv
