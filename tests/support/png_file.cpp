/*
 * Writes 8-bit PNG files through libpng, with the colour type chosen from the raster's component
 * count. The path overload opens and closes the file around the stdio overload, which creates
 * libpng's two structures, sets the jump target and lets Compress write header, rows and end in
 * that order. Failure, in opening and closing too, comes back as false.
 */
#include "png_file.h"

#include <png.h>

namespace zqsupport {

namespace {

int ColourType(int components) {
    switch (components) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3: return PNG_COLOR_TYPE_RGB;
    default: return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

// Everything after the structures exist; libpng jumps back to the caller's target on errors.
void Compress(png_structp png, png_infop info, std::FILE* file, const RasterView& raster, const PngOptions& options) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 8,
                 ColourType(raster.components), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (options.pixelsPerMetre != 0)
        png_set_pHYs(png, info, options.pixelsPerMetre, options.pixelsPerMetre, PNG_RESOLUTION_METER);
    if (options.filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
    if (options.compressionLevel >= 0) png_set_compression_level(png, options.compressionLevel);
    png_write_info(png, info);
    // Row transformations are set after the header is written; the file itself still stores RGB.
    if (options.bgr) png_set_bgr(png);
    for (int y = 0; y < raster.height; ++y) png_write_row(png, raster.Row(y));
    png_write_end(png, info);
}

}  // namespace

bool WritePng(std::FILE* file, const RasterView& raster, const PngOptions& options) {
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // If png is null then info is null too, and the short circuit keeps png_jmpbuf from touching a
    // missing structure.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    Compress(png, info, file, raster, options);
    png_destroy_write_struct(&png, &info);
    return std::ferror(file) == 0;
}

bool WritePng(const std::string& path, const RasterView& raster, const PngOptions& options) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = WritePng(file, raster, options);
    // A failed close counts as well, since it may lose buffered bytes.
    return std::fclose(file) == 0 && written;
}

}  // namespace zqsupport
