#include "output_type.h"

#include <algorithm>
#include <cctype>

#include "path_parts.h"
#include "standard_streams.h"

namespace fcnv {

namespace {

struct TypeNameEntry {
    const char* name;
    ImgFileType type;
};

// Names must be lower case, since the lookup lowers its input first. A type added here also needs
// its case in TypeExtension, which supplies the extension and the wording of messages.
constexpr TypeNameEntry kTypeNames[] = {
    {"bmp", IMG_FILE_BMP}, {"png", IMG_FILE_PNG}, {"jpg", IMG_FILE_JPEG}, {"jpeg", IMG_FILE_JPEG},
    {"tif", IMG_FILE_TIFF}, {"tiff", IMG_FILE_TIFF}, {"xps", IMG_FILE_XPS}, {"pdf", IMG_FILE_PDF},
};

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // of UTF-8 text can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The last component's extension without the dot; empty when there is none (or only a
// trailing dot, which the library treats as none).
std::string ExtensionOf(const std::string& path) {
    const std::string name = NameOf(path);
    const std::size_t dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension: ".png" has none.
    if (dot == std::string::npos || dot == 0) return std::string();
    return name.substr(dot + 1);
}

std::string WritableList(const std::vector<ImgFileType>& writable) {
    std::string list;
    for (std::size_t i = 0; i < writable.size(); ++i) {
        // Two types read "tif or xps", three read "bmp, png or jpg".
        if (i > 0) list += i + 1 == writable.size() ? " or " : ", ";
        list += TypeExtension(writable[i]);
    }
    return list;
}

}  // namespace

ImgFileType TypeFromName(const std::string& name) {
    const std::string lower = Lower(name);
    for (const TypeNameEntry& entry : kTypeNames)
        if (lower == entry.name) return entry.type;
    return 0;
}

const char* TypeExtension(ImgFileType type) {
    switch (type) {
        case IMG_FILE_BMP: return "bmp";
        case IMG_FILE_PNG: return "png";
        case IMG_FILE_JPEG: return "jpg";
        case IMG_FILE_TIFF: return "tif";
        case IMG_FILE_PDF: return "pdf";
        case IMG_FILE_XPS: return "xps";
        default: return "";
    }
}

std::string ResolveOutput(const std::string& output, const std::string& typeOption,
                          const std::vector<ImgFileType>& writable, OutputTarget& target) {
    const bool stream = IsStreamOutput(output);
    const std::string extension = ExtensionOf(output);
    const ImgFileType named = typeOption.empty() ? 0 : TypeFromName(typeOption);
    const ImgFileType implied = TypeFromName(extension);
    if (!typeOption.empty() && named == 0) return "unknown type \"" + typeOption + "\"";
    if (named != 0 && implied != 0 && named != implied)
        return output + ": the extension says " + TypeExtension(implied) + " but --type says " + TypeExtension(named);
    // A stream has no name to tell the type by; a command of one type writes that one.
    const ImgFileType type = named != 0                       ? named
                             : implied != 0                   ? implied
                             : stream && writable.size() == 1 ? writable[0]
                                                              : 0;
    if (type == 0) {
        if (IsStandardStream(output))
            return "standard output (-o -) has no extension to tell the type by; give --type";
        if (stream) return output + ": a device or FIFO has no extension to tell the type by; give --type";
        if (extension.empty()) return output + ": no extension to tell the type by; add one or give --type";
        return output + ": the extension ." + extension + " names no type written here; give --type";
    }
    if (std::find(writable.begin(), writable.end(), type) == writable.end())
        return output + ": this command writes " + WritableList(writable) + ", not " + TypeExtension(type);
    target.type = type;
    target.path = output;
    target.stream = stream;
    if (extension.empty() && !stream) {
        // As the library names it: a trailing dot goes, the type's extension is added.
        while (!target.path.empty() && target.path.back() == '.') target.path.pop_back();
        target.path += std::string(".") + TypeExtension(type);
    }
    return std::string();
}

}  // namespace fcnv
