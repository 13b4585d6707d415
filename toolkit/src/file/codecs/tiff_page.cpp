// Opening a page of a TIFF file and deciding how it is delivered.

#include "file/codecs/tiff_page.h"

#include "file/codecs/tiff_directory_index.h"
#include "ltkit/status.h"

#include <cmath>
#include <limits>

namespace ltkit {

bool IsTiffSignature(const std::uint8_t* head, std::size_t size) {
    if (head == nullptr || size < 4) return false;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

namespace {

std::int32_t ResolutionInDpi(float value, std::uint16_t unit) {
    double dpi = value;
    if (unit == RESUNIT_CENTIMETER) dpi *= 2.54;
    else if (unit != RESUNIT_INCH) return 0;  // no unit: only an aspect ratio
    if (!std::isfinite(dpi) || dpi < 0.5 || dpi > 1.0e6) return 0;
    return static_cast<std::int32_t>(std::lround(dpi));
}

void ReadResolution(TIFF* tif, ImageHeader& header) {
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    float x = 0;
    float y = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x)) header.xResolution = ResolutionInDpi(x, unit);
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) header.yResolution = ResolutionInDpi(y, unit);
    if (header.yResolution == 0) header.yResolution = header.xResolution;
    if (header.xResolution == 0) header.xResolution = header.yResolution;
}

void SetGrayRamp(ImageHeader& header, int entries) {
    header.paletteSize = entries;
    for (int i = 0; i < entries; ++i) {
        const auto level = static_cast<BYTE>(i * 255 / (entries - 1));
        header.palette[i] = RGBQUAD{level, level, level, 0};
    }
}

// The colour map as 8-bit colours. Some writers store 8-bit values in the 16-bit fields;
// a map without any value above 255 is taken as such, as libtiff's own RGBA reader does.
int ReadColorMap(TIFF* tif, TiffPageLayout& layout) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return LTKIT_ERROR_FILE_CORRUPT;
    const std::size_t entries = std::size_t{1} << layout.bitsPerSample;
    bool eightBit = true;
    for (std::size_t i = 0; i < entries && eightBit; ++i)
        eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
    layout.colorMap.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        auto level = [eightBit](std::uint16_t v) { return static_cast<BYTE>(eightBit ? v : v >> 8); };
        layout.colorMap[i] = RGBQUAD{level(blue[i]), level(green[i]), level(red[i]), 0};
    }
    return LTKIT_SUCCESS;
}

bool IsAlpha(std::uint16_t extraCount, const std::uint16_t* extraKinds, int samples, int colors) {
    if (extraCount < 1 || extraKinds == nullptr || samples <= colors) return false;
    if (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA || extraKinds[0] == EXTRASAMPLE_UNASSALPHA) return true;
    // An unmarked fourth sample of an RGB image is alpha, as libtiff's RGBA reader has it.
    return extraKinds[0] == EXTRASAMPLE_UNSPECIFIED && colors == 3 && samples == 4;
}

int RenderedAlpha(TIFF* tif, bool* alpha) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) return LTKIT_ERROR_UNSUPPORTED;
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tif, 0, message)) return LTKIT_ERROR_UNSUPPORTED;
    *alpha = image.alpha != 0;
    TIFFRGBAImageEnd(&image);
    return LTKIT_SUCCESS;
}

int Classify(TIFF* tif, TiffPageLayout& layout) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return LTKIT_ERROR_FILE_CORRUPT;
    if (width == 0 || height == 0) return LTKIT_ERROR_FILE_CORRUPT;
    constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (width > kMaxSide || height > kMaxSide) return LTKIT_ERROR_IMAGE_TOO_LARGE;
    layout.width = width;
    layout.height = height;

    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = 0;
    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &layout.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    layout.tiled = TIFFIsTiled(tif) != 0;

    const int bits = layout.bitsPerSample;
    const int samples = layout.samplesPerPixel;
    if (samples < 1) return LTKIT_ERROR_FILE_CORRUPT;
    if (bits < 1 || bits > 16) return LTKIT_ERROR_UNSUPPORTED;
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID) return LTKIT_ERROR_UNSUPPORTED;

    ImageHeader& header = layout.header;
    header.width = static_cast<std::int32_t>(width);
    header.height = static_cast<std::int32_t>(height);
    ReadResolution(tif, header);

    if (photometric == PHOTOMETRIC_YCBCR && layout.compression == COMPRESSION_JPEG && bits == 8 &&
        samples == 3) {
        // The JPEG codec converts to RGB itself; the samples then read as RGB.
        if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return LTKIT_ERROR_UNSUPPORTED;
        photometric = PHOTOMETRIC_RGB;
    }

    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        layout.source = TiffSource::Gray;
        layout.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        layout.colorSamples = 1;
        layout.hasAlpha = IsAlpha(extraCount, extraKinds, samples, 1);
        layout.associatedAlpha = layout.hasAlpha && extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
        if (layout.hasAlpha) {
            header.bitsPerPixel = 32;
        } else if (bits == 1) {
            header.bitsPerPixel = 1;
            SetGrayRamp(header, 2);
        } else if (bits <= 4) {
            header.bitsPerPixel = 4;
            SetGrayRamp(header, 1 << bits);
        } else {
            header.bitsPerPixel = 8;
            SetGrayRamp(header, 256);
        }
        return LTKIT_SUCCESS;
    case PHOTOMETRIC_PALETTE: {
        layout.source = TiffSource::Palette;
        layout.colorSamples = 1;
        const int status = ReadColorMap(tif, layout);
        if (status < 1) return status;
        if (bits > 8) {
            header.bitsPerPixel = 24;
            return LTKIT_SUCCESS;
        }
        header.bitsPerPixel = bits == 1 ? 1 : bits <= 4 ? 4 : 8;
        header.paletteSize = 1 << bits;
        for (int i = 0; i < header.paletteSize; ++i) header.palette[i] = layout.colorMap[i];
        return LTKIT_SUCCESS;
    }
    case PHOTOMETRIC_RGB:
        if (samples < 3) return LTKIT_ERROR_FILE_CORRUPT;
        layout.source = TiffSource::Rgb;
        layout.colorSamples = 3;
        layout.hasAlpha = IsAlpha(extraCount, extraKinds, samples, 3);
        layout.associatedAlpha = layout.hasAlpha && extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
        header.bitsPerPixel = layout.hasAlpha ? 32 : 24;
        return LTKIT_SUCCESS;
    case PHOTOMETRIC_SEPARATED: {
        std::uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
        if (inkSet == INKSET_CMYK && samples >= 4) {
            layout.source = TiffSource::Cmyk;
            layout.colorSamples = 4;
            header.bitsPerPixel = 24;
            return LTKIT_SUCCESS;
        }
        break;
    }
    default:
        break;
    }

    layout.source = TiffSource::Rendered;
    const int status = RenderedAlpha(tif, &layout.hasAlpha);
    if (status < 1) return status;
    // libtiff's RGBA rendering premultiplies unassociated alpha too.
    layout.associatedAlpha = layout.hasAlpha;
    header.bitsPerPixel = layout.hasAlpha ? 32 : 24;
    return LTKIT_SUCCESS;
}

}  // namespace

int OpenTiffPage(ByteSpan file, int page, TiffPage& out) {
    if (!IsTiffSignature(file.data, file.size)) return LTKIT_ERROR_FILE_FORMAT;
    // The raw chain gives the page count and the page's directory; a chain that does not
    // end (a link back into it, or to bytes outside the file) refuses the whole file: it is
    // damaged, and its page count is not known.
    TiffChainLayout layout;
    std::uint64_t directory = 0;
    const int found = FindTiffDirectory(file, page, &layout, &directory, &out.pageCount);
    if (found != LTKIT_SUCCESS) return found;
    out.stream.data = file.data;
    out.stream.size = file.size;
    if (page > 1) {
        // libtiff opens on the page's directory itself, as if it were the first: reaching
        // it costs no walk of the directories before it.
        out.stream.patchOffset = layout.firstLinkOffset;
        out.stream.patchLength = layout.linkBytes;
        EncodeTiffLink(layout, directory, out.stream.patch);
    }
    out.tif = OpenTiffForReading(out.stream, out.diagnostics);
    if (!out.tif) return LTKIT_ERROR_FILE_CORRUPT;
    // A later page is refused when libtiff finds fault with its directory.
    if (page > 1 && out.diagnostics.errors != 0) return LTKIT_ERROR_FILE_CORRUPT;
    return Classify(out.tif.get(), out.layout);
}

}  // namespace ltkit
