#include "jpeg_file.h"

#include <csetjmp>
#include <cstdlib>

namespace zqsupport {

namespace {

// libjpeg reports errors by jumping back to the call that began the work.
struct JpegError {
    // Has to stay the first member: libjpeg holds a pointer to the manager alone, and OnJpegError
    // casts it back to the whole struct to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process; error_exit must not return, and
// the jump meets that.
void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

J_COLOR_SPACE InputSpace(const RasterView& raster, const JpegOptions& options) {
    if (options.input) return *options.input;
    return raster.components == 1 ? JCS_GRAYSCALE : raster.components == 3 ? JCS_RGB : JCS_CMYK;
}

// Everything after the destination is set; the caller owns the jump target.
void Compress(jpeg_compress_struct& info, const RasterView& raster, const JpegOptions& options) {
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = raster.components;
    info.in_color_space = InputSpace(raster, options);
    jpeg_set_defaults(&info);
    if (options.stored) jpeg_set_colorspace(&info, *options.stored);
    if (options.jfifMarker) info.write_JFIF_header = *options.jfifMarker ? TRUE : FALSE;
    if (options.adobeMarker) info.write_Adobe_marker = *options.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&info, options.quality, TRUE);
    info.density_unit = static_cast<UINT8>(options.densityUnit);
    info.X_density = static_cast<UINT16>(options.xDensity);
    info.Y_density = static_cast<UINT16>(options.yDensity);
    info.restart_in_rows = options.restartInRows;
    if (options.progressive) jpeg_simple_progression(&info);
    if (options.arithmetic) info.arith_code = TRUE;
    jpeg_start_compress(&info, TRUE);
    if (!options.exif.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, options.exif.data(), static_cast<unsigned>(options.exif.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(raster.Row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const RasterView& raster, const JpegOptions& options) {
    jpeg_compress_struct info{};
    JpegError error{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    // The structure was zeroed, so destroying it is harmless even when jpeg_create_compress itself
    // failed.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    Compress(info, raster, options);
    jpeg_destroy_compress(&info);
    // The buffer was allocated by libjpeg with malloc, hence the copy and the free.
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

bool WriteJpeg(std::FILE* file, const RasterView& raster, const JpegOptions& options) {
    if (file == nullptr) return false;
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    Compress(info, raster, options);
    jpeg_destroy_compress(&info);
    return std::ferror(file) == 0;
}

bool WriteJpeg(const std::string& path, const RasterView& raster, const JpegOptions& options) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = WriteJpeg(file, raster, options);
    // Closing comes first so that it happens even after a failed encode.
    return std::fclose(file) == 0 && written;
}

bool DecodeJpeg(const std::string& path, Raster& raster) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size and component count are settled only once decompression has started.
    raster = Raster(static_cast<int>(info.output_width), static_cast<int>(info.output_height), info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = raster.Row(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

}  // namespace zqsupport
