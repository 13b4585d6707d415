#include "command_support.h"

namespace fcnv {

namespace {

constexpr std::int32_t kDefaultQuality = 3;

}  // namespace

ImgFileType OutputType(const std::string& name) {
    if (name == "bmp") return IMG_FILE_BMP;
    if (name == "png") return IMG_FILE_PNG;
    if (name == "jpg") return IMG_FILE_JPEG;
    if (name == "tif") return IMG_FILE_TIFF;
    if (name == "xps") return IMG_FILE_XPS;
    return 0;
}

std::int32_t TypeOption(const OutputOptions& options) {
    switch (OutputType(options.type)) {
        case IMG_FILE_JPEG: return options.quality != 0 ? options.quality : kDefaultQuality;
        case IMG_FILE_TIFF: return options.compress ? 1 : 0;
        default: return 0;
    }
}

std::string CheckOutputOptions(const OutputOptions& options) {
    const ImgFileType type = OutputType(options.type);
    if (type == 0) return "unknown output type " + options.type;
    if (options.quality != 0 && type != IMG_FILE_JPEG) return "--quality applies to --type jpg only";
    if (options.compress && type != IMG_FILE_TIFF) return "--compress applies to --type tif only";
    return std::string();
}

}  // namespace fcnv
