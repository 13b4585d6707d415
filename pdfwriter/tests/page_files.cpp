// Page files for the writer tests.
#include "page_files.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include <jpeglib.h>
#include <tiffio.h>

namespace pdfwriter_test {

Raster MakePicture(int width, int height, int components) {
    Raster r{width, height, components, {}};
    r.samples.resize(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool block = (x / 16 + y / 16) % 5 == 0;
            for (int c = 0; c < components; ++c) {
                int v = (x * 255 / std::max(1, width - 1) * (c + 1) + y * 255 / std::max(1, height - 1) * (3 - c % 3)) / 4;
                if (block) v = 255 - v / 2;
                r.samples[(static_cast<std::size_t>(y) * width + x) * components + c] = static_cast<std::uint8_t>(v & 0xFF);
            }
        }
    return r;
}

Bilevel MakeDocument(int width, int height, unsigned seed) {
    Bilevel b{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
    std::mt19937 rng(seed);
    // Lines of "words": runs of black of random length, with gaps.
    for (int line = 2; line + 8 < height; line += 12)
        for (int x = 2; x < width - 2;) {
            const int word = 3 + static_cast<int>(rng() % 20);
            for (int y = line; y < line + 7; ++y)
                for (int i = x; i < std::min(width - 2, x + word); ++i)
                    if ((rng() % 5) != 0) b.black[static_cast<std::size_t>(y) * width + i] = 1;
            x += word + 2 + static_cast<int>(rng() % 6);
        }
    // A frame touching the edges, so the first and last columns and rows are checked too.
    for (int x = 0; x < width; ++x) b.black[x] = b.black[static_cast<std::size_t>(height - 1) * width + x] = 1;
    for (int y = 0; y < height; ++y) b.black[static_cast<std::size_t>(y) * width] = b.black[static_cast<std::size_t>(y) * width + width - 1] = 1;
    return b;
}

Bilevel Solid(int width, int height, bool black) {
    return Bilevel{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, black ? 1 : 0)};
}

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

bool WriteJpeg(const std::string& path, const Raster& raster, int quality, int dpi) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = raster.components;
    info.in_color_space = raster.components == 1 ? JCS_GRAYSCALE : raster.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1;
    info.X_density = info.Y_density = static_cast<UINT16>(dpi);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(raster.width) * raster.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(raster.samples.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

bool DecodeJpeg(const std::string& path, Raster& raster) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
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
    raster.width = static_cast<int>(info.output_width);
    raster.height = static_cast<int>(info.output_height);
    raster.components = info.output_components;
    const std::size_t stride = static_cast<std::size_t>(raster.width) * raster.components;
    raster.samples.assign(stride * raster.height, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = raster.samples.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

bool WriteBilevelTiff(const std::string& path, const Bilevel& image, const TiffOptions& options) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, options.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, options.photometric);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    if (options.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options.t4Options);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 options.rowsPerStrip ? options.rowsPerStrip : static_cast<std::uint32_t>(image.height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(options.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(options.dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<std::uint8_t> row(static_cast<std::size_t>((image.width + 7) / 8));
    bool ok = true;
    for (int y = 0; y < image.height && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < image.width; ++x) {
            const bool bit = options.photometric == PHOTOMETRIC_MINISWHITE ? image.IsBlack(x, y) : !image.IsBlack(x, y);
            if (bit) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

std::vector<std::uint8_t> RawStrip(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return bytes;
    const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(tif, 0));
    bytes.resize(static_cast<std::size_t>(size));
    if (TIFFReadRawStrip(tif, 0, bytes.data(), size) != size) bytes.clear();
    TIFFClose(tif);
    return bytes;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace pdfwriter_test
