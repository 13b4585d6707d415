/*
 * Builds small images and documents for tests out of coordinates and a seed or page number, so
 * that equal arguments give equal pixels. MakeDib lays out a bitmap in memory and WriteBmp puts a
 * file header before it; Sample supplies the gray and colour values there and in WriteTiff, while
 * JPEG and PDF content comes from the zqsupport patterns. The remaining functions look at results
 * on disk and answer with something empty or false, not an exception, when a path cannot be
 * opened.
 */
#include "reliability_fixtures.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zqrel {

namespace {

// Stores the low byte first whatever the host's byte order: 11811, or 0x2E23, becomes 23 2E 00 00.
// It overwrites in place, so the buffer must already reach at + 4.
void Put32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
}
void Put16(Bytes& out, std::size_t at, std::uint16_t v) {
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}

// Wraps at 256. The step of 50 between channels keeps colour pixels from being gray: x 1, y 2,
// seed 1 gives 64, 114 and 164.
std::uint8_t Sample(int x, int y, int c, int seed) {
    return std::uint8_t((x * 7 + y * 13 + c * 50 + seed * 31) & 0xFF);
}

}  // namespace

Bytes MakeDib(int width, int height, int bits, int seed) {
    const int colors = bits <= 8 ? 1 << bits : 0;
    // Rounds a row up to whole 32-bit words: 13 pixels at 24 bits are 312 bits, (312 + 31) / 32 =
    // 10 words, so 40 bytes.
    const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
    const std::size_t offset = 40 + std::size_t(colors) * 4;
    // Zero filling also sets what is not written below: the compression field, where 0 means
    // uncompressed, and the padding of each row.
    Bytes dib(offset + stride * std::size_t(height), 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, std::uint32_t(width));
    Put32(dib, 8, std::uint32_t(height));
    Put16(dib, 12, 1);
    Put16(dib, 14, std::uint16_t(bits));
    Put32(dib, 20, std::uint32_t(stride * std::size_t(height)));
    Put32(dib, 24, 11811);  // 300 dpi
    Put32(dib, 28, 11811);
    Put32(dib, 32, std::uint32_t(colors));
    for (int i = 0; i < colors; ++i) {
        // Spreads the grays evenly from 0 to 255: steps of 17 at 4 bits, black and white at 1 bit.
        // At 8 bits entry i is gray i, so an index is its own level.
        const std::uint8_t v = std::uint8_t(i * 255 / (colors - 1));
        dib[40 + i * 4] = dib[41 + i * 4] = dib[42 + i * 4] = v;
    }
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom up, so y = 0 lands in the last one.
        std::uint8_t* row = dib.data() + offset + stride * std::size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            if (bits == 24) {
                for (int c = 0; c < 3; ++c) row[x * 3 + c] = Sample(x, y, c, seed);
            } else if (bits == 8) {
                row[x] = Sample(x, y, 0, seed);
            } else if (((x / 3 + y / 2 + seed) % 3) == 0) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A set bit
                // picks entry 1, which is white at 1 bit.
                row[x / 8] = std::uint8_t(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return dib;
}

void WriteBmp(const std::string& path, int width, int height, int bits, int seed) {
    const Bytes dib = MakeDib(width, height, bits, seed);
    const int colors = bits <= 8 ? 1 << bits : 0;
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, std::uint32_t(14 + dib.size()));
    // Pixels start after both headers and the table: at 62 for 1 bit, 1078 for 8 bits and 54 for
    // 24 bits.
    Put32(file, 10, std::uint32_t(14 + 40 + colors * 4));
    file.insert(file.end(), dib.begin(), dib.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

void WriteTiff(const std::string& path, int pages, int width, int height, bool bilevel) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return;
    for (int page = 0; page < pages; ++page) {
        // Without bilevel the pages alternate, even ones RGB and odd ones gray, so one file mixes
        // both layouts.
        const int components = bilevel ? 1 : (page % 2 == 0 ? 3 : 1);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(components));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bilevel ? 1 : 8));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     bilevel ? PHOTOMETRIC_MINISWHITE : (components == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The scanline size is computed from the tags, so width, samples and bits must be set
        // before this.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        for (int y = 0; y < height; ++y) {
            // The bilevel branch only ORs bits in, so the previous row has to be cleared.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < width; ++x) {
                if (bilevel) {
                    if ((x / 4 + y / 3 + page) % 2 == 0) row[std::size_t(x) / 8] |= std::uint8_t(0x80 >> (x % 8));
                } else {
                    for (int c = 0; c < components; ++c) row[std::size_t(x) * components + c] = Sample(x, y, c, page);
                }
            }
            TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
        }
        // Finishes this page; the tags set in the next round belong to a new one.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

void WriteJpeg(const std::string& path, int width, int height, int components, int seed) {
    const zqsupport::Raster raster = components == 3 ? zqsupport::ColorPattern(width, height, seed)
                                                  : zqsupport::GrayPattern(width, height, seed);
    if (!zqsupport::WriteJpeg(path, raster, zqsupport::JpegOptions().Quality(85)))
        throw std::runtime_error("cannot write " + path);
}

void WritePdf(const std::string& path, int jpegPages, bool ccittPage, const std::string& scratch) {
    std::vector<zqsupport::PdfPage> pages;
    for (int i = 0; i < jpegPages; ++i) {
        // Sizes change with the index so that pages can be told apart: 24 x 16 gray, 20 x 20
        // colour, then 32 x 16 gray.
        pages.push_back(zqsupport::JpegPage(i % 2 == 0 ? zqsupport::GrayPattern(24 + i * 4, 16, i)
                                                    : zqsupport::ColorPattern(20, 18 + i * 2, i)));
    }
    if (ccittPage) pages.push_back(zqsupport::CcittPage(zqsupport::BilevelPattern(64, 20, 5), scratch));
    zqsupport::WriteFileBytes(path, zqsupport::BuildScannerPdf(pages));
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration. A file that
    // cannot be opened gives no bytes.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

WideString Wide(const std::string& text) { return WideString(text.begin(), text.end()); }

}  // namespace zqrel
