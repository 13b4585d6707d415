// The codec's write operation: one page, as a new file or appended to the file's chain of
// directories, through the platform file handle of the request.
//
// Codings by format:
//  3   uncompressed, strips of about 64 KiB.
//  17  1 bit: CCITT Group 4, one strip. Otherwise LZW in strips of about 64 KiB, with the
//      horizontal predictor for 8-bit gray, RGB and RGBA samples (it helps continuous tone;
//      on palette indices it does not, and libtiff has none for 4-bit samples).
//  27  1 bit only: CCITT Group 3 one-dimensional (T4Options 0: Modified Huffman rows, each
//      row preceded by a 12-bit EOL code, rows not byte-aligned, no uncompressed mode),
//      fill order 1, one strip holding the whole page, ended by the RTC (six EOLs; libtiff
//      writes it only when asked, and does here).
//      That strip is exactly the data a PDF CCITTFaxDecode filter with /K 0 reads (EOLs
//      are always accepted there; /EndOfBlock's default expects the RTC).
// Bilevel pages for CCITT coding are min-is-white with 1 = black, as fax data is: the
// darker palette entry of the bitmap becomes black.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "file/codecs/tiff_codec.h"
#include "file/codecs/tiff_io.h"
#include "ltkit/formats.h"
#include "ltkit/status.h"

namespace ltkit {
namespace {

constexpr std::size_t kStripTarget = 64 * 1024;

struct WritePlan {
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t predictor = PREDICTOR_NONE;
    bool invert = false;       // 1-bit rows flipped so that the darker entry is 1
    bool oneStrip = false;
    std::vector<std::uint16_t> red, green, blue;  // colour map of a palette page
};

RGBQUAD Entry(const ImageHeader& header, int index) {
    if (index < header.paletteSize) return header.palette[index];
    // A bitmap without a colour table reads as a gray ramp.
    const auto level = static_cast<BYTE>(index * 255 / ((1 << header.bitsPerPixel) - 1));
    return RGBQUAD{level, level, level, 0};
}

int Luminance(const RGBQUAD& c) { return 299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue; }

bool IsGray(const RGBQUAD& c, int level) { return c.rgbRed == level && c.rgbGreen == level && c.rgbBlue == level; }

// True when entry i of the bitmap's palette is the gray i * 255 / (entries - 1) for all.
bool IsGrayRamp(const ImageHeader& header) {
    const int entries = 1 << header.bitsPerPixel;
    for (int i = 0; i < entries; ++i)
        if (!IsGray(Entry(header, i), i * 255 / (entries - 1))) return false;
    return true;
}

void SetColorMap(const ImageHeader& header, WritePlan& plan) {
    const int entries = 1 << header.bitsPerPixel;
    plan.photometric = PHOTOMETRIC_PALETTE;
    plan.red.assign(static_cast<std::size_t>(entries), 0);
    plan.green.assign(static_cast<std::size_t>(entries), 0);
    plan.blue.assign(static_cast<std::size_t>(entries), 0);
    for (int i = 0; i < entries && i < header.paletteSize; ++i) {
        plan.red[i] = static_cast<std::uint16_t>(header.palette[i].rgbRed * 257);
        plan.green[i] = static_cast<std::uint16_t>(header.palette[i].rgbGreen * 257);
        plan.blue[i] = static_cast<std::uint16_t>(header.palette[i].rgbBlue * 257);
    }
}

int Plan(const SaveRequest& request, WritePlan& plan) {
    const ImageHeader& header = request.image->header;
    const int bits = header.bitsPerPixel;
    const int format = request.formatCode;
    if (format != FORMAT_TIFF && format != FORMAT_TIFF_COMPRESSED && format != FORMAT_TIFF_CCITT_G3)
        return LTKIT_ERROR_SAVE_FORMAT;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return LTKIT_ERROR_BITS_PER_PIXEL;
    if (format == FORMAT_TIFF_CCITT_G3 && bits != 1) return LTKIT_ERROR_BITS_PER_PIXEL;
    if (header.paletteSize < 0 || (bits <= 8 && header.paletteSize > (1 << bits)) || header.paletteSize > 256)
        return LTKIT_ERROR_INVALID_PARAMETER;

    const bool ccitt = bits == 1 && format != FORMAT_TIFF;
    if (ccitt) {
        plan.photometric = PHOTOMETRIC_MINISWHITE;
        plan.bitsPerSample = 1;
        plan.invert = Luminance(Entry(header, 1)) > Luminance(Entry(header, 0));
        plan.compression = format == FORMAT_TIFF_CCITT_G3 ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4;
        plan.oneStrip = true;
        return LTKIT_SUCCESS;
    }
    if (format == FORMAT_TIFF_COMPRESSED) {
        plan.compression = COMPRESSION_LZW;
        const bool grayEight = bits == 8 && IsGrayRamp(header);
        if (bits >= 24 || grayEight) plan.predictor = PREDICTOR_HORIZONTAL;
    }
    if (bits >= 24) {
        plan.photometric = PHOTOMETRIC_RGB;
        plan.bitsPerSample = 8;
        plan.samplesPerPixel = static_cast<std::uint16_t>(bits / 8);
        return LTKIT_SUCCESS;
    }
    plan.bitsPerSample = static_cast<std::uint16_t>(bits);
    if (bits == 1) {
        const RGBQUAD first = Entry(header, 0);
        const RGBQUAD second = Entry(header, 1);
        if (IsGray(first, 0) && IsGray(second, 255)) plan.photometric = PHOTOMETRIC_MINISBLACK;
        else if (IsGray(first, 255) && IsGray(second, 0)) plan.photometric = PHOTOMETRIC_MINISWHITE;
        else SetColorMap(header, plan);
        return LTKIT_SUCCESS;
    }
    if (IsGrayRamp(header)) plan.photometric = PHOTOMETRIC_MINISBLACK;
    else SetColorMap(header, plan);
    return LTKIT_SUCCESS;
}

bool SetTags(TIFF* tif, const SaveRequest& request, const WritePlan& plan, std::size_t rowBytes) {
    const ImageHeader& header = request.image->header;
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(header.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(header.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, plan.bitsPerSample) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, plan.samplesPerPixel) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, plan.photometric) &&
              TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, plan.compression);
    if (ok && plan.samplesPerPixel == 4) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (ok && plan.compression == COMPRESSION_CCITTFAX3) {
        // libtiff leaves the RTC out unless asked; the fax page carries it.
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0u) && TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_CLASSIC);
    }
    if (ok && plan.predictor != PREDICTOR_NONE) ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, plan.predictor);
    if (ok && plan.photometric == PHOTOMETRIC_PALETTE)
        ok = TIFFSetField(tif, TIFFTAG_COLORMAP, plan.red.data(), plan.green.data(), plan.blue.data());
    const std::size_t rows = plan.oneStrip ? static_cast<std::size_t>(header.height)
                                           : std::max<std::size_t>(1, kStripTarget / rowBytes);
    if (ok) ok = TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(
                                       std::min<std::size_t>(rows, static_cast<std::size_t>(header.height))));
    const std::int32_t xDpi = header.xResolution > 0 ? header.xResolution : header.yResolution;
    const std::int32_t yDpi = header.yResolution > 0 ? header.yResolution : header.xResolution;
    if (ok && xDpi > 0)
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(xDpi)) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(yDpi)) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (ok && (request.append || request.page > 1))
        ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, static_cast<std::uint32_t>(FILETYPE_PAGE));
    return ok;
}

// One DIB row in TIFF sample order.
void PrepareRow(const std::uint8_t* in, std::uint8_t* out, const ImageHeader& header, const WritePlan& plan,
                std::size_t rowBytes) {
    const auto width = static_cast<std::size_t>(header.width);
    switch (header.bitsPerPixel) {
    case 24:
        for (std::size_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        return;
    case 32:
        for (std::size_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
        return;
    default:
        std::memcpy(out, in, rowBytes);
        if (plan.invert)
            for (std::size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
        // Bits past the last pixel are zero, as the format wants padding.
        const std::size_t usedBits = width * static_cast<std::size_t>(header.bitsPerPixel) % 8;
        if (usedBits) out[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> usedBits);
        return;
    }
}

int WritePage(TIFF* tif, const SaveRequest& request, const WritePlan& plan, std::size_t rowBytes) {
    const ImageView& view = *request.image;
    if (!SetTags(tif, request, plan, rowBytes)) return LTKIT_FAILURE;
    std::vector<std::uint8_t> row(rowBytes + 4);
    for (std::int32_t y = 0; y < view.header.height; ++y) {
        PrepareRow(view.Row(y), row.data(), view.header, plan, rowBytes);
        if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0) return LTKIT_ERROR_FILE_WRITE;
    }
    return TIFFWriteDirectory(tif) ? LTKIT_SUCCESS : LTKIT_ERROR_FILE_WRITE;
}

}  // namespace

int EncodeTiff(const SaveRequest& request) {
    if (request.file == nullptr || request.file == INVALID_HANDLE_VALUE || request.image == nullptr ||
        request.image->bits == nullptr)
        return LTKIT_ERROR_INVALID_PARAMETER;
    const ImageHeader& header = request.image->header;
    if (header.width <= 0 || header.height <= 0) return LTKIT_ERROR_INVALID_PARAMETER;
    WritePlan plan;
    int status = Plan(request, plan);
    if (status < 1) return status;
    const std::size_t rowBytes =
        (static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.bitsPerPixel) + 7) / 8;
    const std::ptrdiff_t stride = request.image->stride;
    if (static_cast<std::size_t>(stride < 0 ? -stride : stride) < rowBytes) return LTKIT_ERROR_INVALID_PARAMETER;

    TiffHandleStream stream;
    stream.file = request.file;
    TiffDiagnostics diagnostics;
    TiffPtr tif = OpenTiffForWriting(stream, diagnostics, request.append);
    if (!tif) {
        if (stream.failed) return LTKIT_ERROR_FILE_WRITE;
        // Appending needs the file's header and directories; they are not a TIFF's.
        return request.append ? LTKIT_ERROR_FILE_CORRUPT : LTKIT_ERROR_FILE_WRITE;
    }
    status = WritePage(tif.get(), request, plan, rowBytes);
    tif.reset();  // flushes what libtiff still holds
    if (status < 1) return status;
    return stream.failed ? LTKIT_ERROR_FILE_WRITE : LTKIT_SUCCESS;
}

}  // namespace ltkit
