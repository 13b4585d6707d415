// Decoding a classified TIFF page into DIB rows: samples of 1 to 16 bits in contiguous or
// separate planes, from strips or tiles, or libtiff's RGBA rendering for the rest.

#include <algorithm>
#include <cstring>
#include <new>

#include "file/codecs/tiff_page.h"
#include "file/dib_sink.h"
#include "ltkit/status.h"

namespace ltkit {
namespace {

using Planes = const std::uint8_t* const*;

// No buffer of decoded samples beside the bitmap may pass this; the bitmap itself is
// limited by the sink.
constexpr std::uint64_t kMaxBufferBytes = std::uint64_t{1} << 30;

bool IsCcitt(std::uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Sample `index` of a row of `bits`-bit samples packed most significant bit first (16-bit
// samples are in host order once libtiff has read them).
inline std::uint32_t SampleAt(const std::uint8_t* row, std::size_t index, int bits) {
    if (bits == 8) return row[index];
    if (bits == 16) {
        std::uint16_t value;
        std::memcpy(&value, row + 2 * index, 2);
        return value;
    }
    const std::size_t bit = index * static_cast<std::size_t>(bits);
    const std::uint8_t* p = row + bit / 8;
    const int shift = static_cast<int>(bit % 8);
    const int bytes = (shift + bits + 7) / 8;
    std::uint32_t window = 0;
    for (int i = 0; i < bytes; ++i) window = (window << 8) | p[i];
    return (window >> (bytes * 8 - shift - bits)) & ((1u << bits) - 1);
}

// Converts samples to 8 bits the way libtiff's RGBA reader does, so both readers agree.
class Levels {
public:
    explicit Levels(int bits) : bits_(bits), max_((1u << bits) - 1) {}
    // A colour sample: 16 bits rounded, other depths scaled down.
    std::uint8_t Color(std::uint32_t v) const {
        if (bits_ == 8) return static_cast<std::uint8_t>(v);
        if (bits_ == 16) return static_cast<std::uint8_t>((v + 128) / 257);
        return static_cast<std::uint8_t>(v * 255 / max_);
    }
    // A gray sample; min-is-white counts down from the maximum.
    std::uint8_t Gray(std::uint32_t v, bool minIsWhite) const {
        if (bits_ == 16) return static_cast<std::uint8_t>(minIsWhite ? 255 - (v >> 8) : v >> 8);
        return static_cast<std::uint8_t>((minIsWhite ? max_ - v : v) * 255 / max_);
    }
    std::uint32_t Max() const { return max_; }

private:
    int bits_;
    std::uint32_t max_;
};

// Reads channel c of pixel x whatever the planar layout.
class SampleReader {
public:
    SampleReader(const TiffPageLayout& layout, Planes planes)
        : planes_(planes), bits_(layout.bitsPerSample), samples_(layout.samplesPerPixel),
          separate_(layout.planarConfig == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1) {}
    std::uint32_t operator()(std::uint32_t x, int c) const {
        if (separate_) return SampleAt(planes_[c], x, bits_);
        return SampleAt(planes_[0], static_cast<std::size_t>(x) * samples_ + c, bits_);
    }

private:
    Planes planes_;
    int bits_;
    int samples_;
    bool separate_;
};

void PutIndex(std::uint8_t* out, std::uint32_t x, int depth, std::uint32_t index) {
    if (depth == 8) {
        out[x] = static_cast<std::uint8_t>(index);
    } else if (depth == 4) {
        const int shift = (x & 1) ? 0 : 4;
        out[x / 2] = static_cast<std::uint8_t>((out[x / 2] & ~(0xF << shift)) | (index << shift));
    } else {
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        out[x / 8] = static_cast<std::uint8_t>(index ? (out[x / 8] | mask) : (out[x / 8] & ~mask));
    }
}

// Premultiplied colour back to straight colour, the toolkit's one meaning of alpha.
void Unpremultiply(std::uint8_t* bgra, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, bgra += 4) {
        const unsigned a = bgra[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c)
            bgra[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (bgra[c] * 255u + a / 2) / a));
    }
}

void ConvertSamples(const TiffPageLayout& layout, Planes planes, std::uint8_t* out);

// One row of samples into one DIB row.
void ConvertRow(const TiffPageLayout& layout, Planes planes, std::uint8_t* out) {
    ConvertSamples(layout, planes, out);
    if (layout.associatedAlpha) Unpremultiply(out, layout.width);
}

void ConvertSamples(const TiffPageLayout& layout, Planes planes, std::uint8_t* out) {
    const std::uint32_t width = layout.width;
    const int depth = layout.header.bitsPerPixel;
    const int bits = layout.bitsPerSample;
    const bool singleSample = layout.samplesPerPixel == 1 || layout.planarConfig == PLANARCONFIG_SEPARATE;
    const SampleReader sample(layout, planes);
    const Levels levels(bits);

    switch (layout.source) {
    case TiffSource::Gray:
        if (depth == 1 && singleSample) {
            // Bilevel: bytes as they are, with 0 made black for min-is-white.
            const std::size_t bytes = (width + 7) / 8;
            std::memcpy(out, planes[0], bytes);
            if (layout.minIsWhite)
                for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
            if (width % 8) out[bytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
            return;
        }
        if (depth == 32) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t g = levels.Gray(sample(x, 0), layout.minIsWhite);
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = g;
                out[4 * x + 3] = levels.Color(sample(x, 1));
            }
            return;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t v = sample(x, 0);
            if (depth == 8) out[x] = levels.Gray(v, layout.minIsWhite);
            else PutIndex(out, x, depth, layout.minIsWhite ? levels.Max() - v : v);
        }
        return;
    case TiffSource::Palette:
        if (depth == 24) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const RGBQUAD& c = layout.colorMap[sample(x, 0)];
                out[3 * x] = c.rgbBlue;
                out[3 * x + 1] = c.rgbGreen;
                out[3 * x + 2] = c.rgbRed;
            }
            return;
        }
        if (depth == bits && singleSample) {
            std::memcpy(out, planes[0], (static_cast<std::size_t>(width) * bits + 7) / 8);
            return;
        }
        for (std::uint32_t x = 0; x < width; ++x) PutIndex(out, x, depth, sample(x, 0));
        return;
    case TiffSource::Rgb: {
        const int step = depth / 8;
        if (bits == 8 && !singleSample) {
            const std::uint8_t* in = planes[0];
            const int samples = layout.samplesPerPixel;
            for (std::uint32_t x = 0; x < width; ++x, in += samples, out += step) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                if (step == 4) out[3] = in[3];
            }
            return;
        }
        for (std::uint32_t x = 0; x < width; ++x, out += step) {
            out[0] = levels.Color(sample(x, 2));
            out[1] = levels.Color(sample(x, 1));
            out[2] = levels.Color(sample(x, 0));
            if (step == 4) out[3] = levels.Color(sample(x, 3));
        }
        return;
    }
    case TiffSource::Cmyk:
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            const unsigned k = 255u - levels.Color(sample(x, 3));
            out[0] = static_cast<std::uint8_t>(k * (255u - levels.Color(sample(x, 2))) / 255u);
            out[1] = static_cast<std::uint8_t>(k * (255u - levels.Color(sample(x, 1))) / 255u);
            out[2] = static_cast<std::uint8_t>(k * (255u - levels.Color(sample(x, 0))) / 255u);
        }
        return;
    case TiffSource::Rendered:
        return;
    }
}

std::uint8_t* SinkRow(ImageSink& sink, std::uint32_t y) { return sink.Row(static_cast<std::int32_t>(y)); }

// Contiguous strips: libtiff decodes row by row, so a page that is one large strip (fax
// pages often are) needs no strip-sized buffer.
int DecodeScanlines(TIFF* tif, const TiffPageLayout& layout, ImageSink& sink) {
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize <= 0 || static_cast<std::uint64_t>(lineSize) > kMaxBufferBytes) return LTKIT_ERROR_FILE_CORRUPT;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize) + 4);
    const std::uint8_t* planes[1] = {line.data()};
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return LTKIT_ERROR_FILE_CORRUPT;
        std::uint8_t* out = SinkRow(sink, y);
        if (!out) return LTKIT_FAILURE;
        ConvertRow(layout, planes, out);
    }
    return LTKIT_SUCCESS;
}

// Separate planes or tiles: a band of rows (one strip or one row of tiles high) is decoded
// for every plane, then converted row by row.
class Bands {
public:
    Bands(TIFF* tif, const TiffPageLayout& layout) : tif_(tif), layout_(layout) {}

    int Run(ImageSink& sink) {
        const bool separate = layout_.planarConfig == PLANARCONFIG_SEPARATE;
        const int planes = separate ? layout_.samplesPerPixel : 1;
        const int samplesPerPlane = separate ? 1 : layout_.samplesPerPixel;
        std::uint32_t bandHeight = 0;
        std::uint32_t tileWidth = 0;
        std::uint64_t rowBytes = 0;
        if (layout_.tiled) {
            std::uint32_t tileLength = 0;
            if (!TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth) ||
                !TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileLength) || tileWidth == 0 || tileLength == 0)
                return LTKIT_ERROR_FILE_CORRUPT;
            // Tiles are laid side by side in a band; that needs whole bytes per tile row.
            if ((std::uint64_t{tileWidth} * layout_.bitsPerSample * samplesPerPlane) % 8) return LTKIT_ERROR_UNSUPPORTED;
            tileBytes_ = TIFFTileSize(tif_);
            tileRowBytes_ = static_cast<std::uint64_t>(TIFFTileRowSize(tif_));
            if (tileBytes_ <= 0 || tileRowBytes_ == 0) return LTKIT_ERROR_FILE_CORRUPT;
            tilesAcross_ = (layout_.width + tileWidth - 1) / tileWidth;
            rowBytes = tileRowBytes_ * tilesAcross_;
            bandHeight = tileLength;
        } else {
            std::uint32_t rowsPerStrip = layout_.height;
            TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            bandHeight = std::min(std::max<std::uint32_t>(rowsPerStrip, 1), layout_.height);
            const tmsize_t line = TIFFScanlineSize(tif_);
            if (line <= 0) return LTKIT_ERROR_FILE_CORRUPT;
            rowBytes = static_cast<std::uint64_t>(line);
        }
        // A band far larger than the image it belongs to is a lie of the header.
        if (rowBytes > kMaxBufferBytes) return LTKIT_ERROR_FILE_CORRUPT;
        const std::uint64_t bandBytes = rowBytes * bandHeight;
        const std::uint64_t imageBytes = rowBytes * layout_.height;
        if (bandBytes > kMaxBufferBytes / static_cast<std::uint64_t>(planes) ||
            bandBytes > 4 * imageBytes + (std::uint64_t{1} << 24))
            return LTKIT_ERROR_FILE_CORRUPT;
        bands_.resize(static_cast<std::size_t>(planes));
        for (auto& band : bands_) band.assign(static_cast<std::size_t>(bandBytes) + 4, 0);
        if (layout_.tiled) tile_.resize(static_cast<std::size_t>(tileBytes_));
        rowBytes_ = rowBytes;

        std::vector<const std::uint8_t*> rowPointers(static_cast<std::size_t>(planes));
        for (std::uint32_t top = 0; top < layout_.height; top += bandHeight) {
            const std::uint32_t rows = std::min(bandHeight, layout_.height - top);
            for (int plane = 0; plane < planes; ++plane) {
                const int status = layout_.tiled ? ReadTileBand(top, tileWidth, plane)
                                                 : ReadStripBand(top / bandHeight, rows, plane);
                if (status < 1) return status;
            }
            for (std::uint32_t r = 0; r < rows; ++r) {
                for (int plane = 0; plane < planes; ++plane)
                    rowPointers[plane] = bands_[plane].data() + r * rowBytes_;
                std::uint8_t* out = SinkRow(sink, top + r);
                if (!out) return LTKIT_FAILURE;
                ConvertRow(layout_, rowPointers.data(), out);
            }
        }
        return LTKIT_SUCCESS;
    }

private:
    int ReadStripBand(std::uint32_t band, std::uint32_t rows, int plane) {
        const std::uint32_t perPlane = TIFFComputeStrip(tif_, layout_.height - 1, 0) + 1;
        const std::uint32_t strip = static_cast<std::uint32_t>(plane) * perPlane + band;
        const auto wanted = static_cast<tmsize_t>(rowBytes_ * rows);
        const tmsize_t got = TIFFReadEncodedStrip(tif_, strip, bands_[plane].data(), wanted);
        return got >= wanted ? LTKIT_SUCCESS : LTKIT_ERROR_FILE_CORRUPT;
    }

    int ReadTileBand(std::uint32_t top, std::uint32_t tileWidth, int plane) {
        std::uint32_t tileLength = 0;
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileLength);
        for (std::uint32_t column = 0; column < tilesAcross_; ++column) {
            const std::uint32_t tile =
                TIFFComputeTile(tif_, column * tileWidth, top, 0, static_cast<std::uint16_t>(plane));
            if (TIFFReadEncodedTile(tif_, tile, tile_.data(), tileBytes_) < 0) return LTKIT_ERROR_FILE_CORRUPT;
            for (std::uint32_t r = 0; r < tileLength && top + r < layout_.height; ++r)
                std::memcpy(bands_[plane].data() + r * rowBytes_ + column * tileRowBytes_,
                            tile_.data() + r * tileRowBytes_, static_cast<std::size_t>(tileRowBytes_));
        }
        return LTKIT_SUCCESS;
    }

    TIFF* tif_;
    const TiffPageLayout& layout_;
    std::vector<std::vector<std::uint8_t>> bands_;
    std::vector<std::uint8_t> tile_;
    tmsize_t tileBytes_ = 0;
    std::uint64_t tileRowBytes_ = 0;
    std::uint32_t tilesAcross_ = 0;
    std::uint64_t rowBytes_ = 0;
};

struct RgbaImageEnder {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Everything else: libtiff renders RGBA, a band of rows at a time.
int DecodeRendered(TIFF* tif, const TiffPageLayout& layout, ImageSink& sink) {
    char message[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tif, 0, message)) return LTKIT_ERROR_UNSUPPORTED;
    std::unique_ptr<TIFFRGBAImage, RgbaImageEnder> ender(&image);
    image.req_orientation = ORIENTATION_TOPLEFT;
    constexpr std::uint32_t kBand = 64;
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(layout.width) * kBand);
    const int step = layout.header.bitsPerPixel / 8;
    for (std::uint32_t top = 0; top < layout.height; top += kBand) {
        const std::uint32_t rows = std::min(kBand, layout.height - top);
        image.row_offset = static_cast<int>(top);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.data(), layout.width, rows)) return LTKIT_ERROR_FILE_CORRUPT;
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::uint8_t* const row = SinkRow(sink, top + r);
            if (!row) return LTKIT_FAILURE;
            std::uint8_t* out = row;
            const std::uint32_t* in = raster.data() + static_cast<std::size_t>(r) * layout.width;
            for (std::uint32_t x = 0; x < layout.width; ++x, out += step) {
                out[0] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
                out[1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
                out[2] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
                if (step == 4) out[3] = static_cast<std::uint8_t>(TIFFGetA(in[x]));
            }
            if (layout.associatedAlpha) Unpremultiply(row, layout.width);
        }
    }
    return LTKIT_SUCCESS;
}

// The most each coding expands its data: LZW's 12-bit codes stand for at most about 1400
// bytes each over a table's life (2048 leaves room), deflate's limit is 1032, PackBits'
// 64 (128 bytes from a 2-byte run), JPEG's one bit of Huffman code per 8 x 8 block is 512
// pixels per byte. 0: no bound known (the page is not checked).
std::uint64_t MaxExpansion(const TiffPageLayout& layout) {
    switch (layout.compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 2048;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 512u * layout.samplesPerPixel * ((layout.bitsPerSample + 7u) / 8u);
    default: return 0;
    }
}

// Whether the page's strips or tiles hold enough data for the image they declare: fax
// codings spend at least one bit on every row, the others expand by at most MaxExpansion.
bool DataCanHoldPage(TIFF* tif, const TiffPageLayout& layout, std::uint64_t fileSize) {
    const std::uint32_t striles = layout.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::uint64_t data = 0;
    for (std::uint32_t i = 0; i < striles; ++i) data += std::min<std::uint64_t>(TIFFGetStrileByteCount(tif, i), fileSize);
    const std::uint64_t planes =
        layout.planarConfig == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel : std::uint64_t{1};
    if (IsCcitt(layout.compression)) return std::uint64_t{layout.height} * planes / 8 <= data;
    const std::uint64_t ratio = MaxExpansion(layout);
    if (ratio == 0) return true;
    const std::uint64_t decoded =
        layout.tiled ? static_cast<std::uint64_t>(TIFFTileSize64(tif)) * striles
                     : static_cast<std::uint64_t>(TIFFScanlineSize64(tif)) * layout.height * planes;
    return DataCanHold(data, decoded, ratio);
}

}  // namespace

int DecodeTiffPage(TiffPage& page, ImageSink& sink) {
    const TiffPageLayout& layout = page.layout;
    int status = CheckImageHeader(layout.header);
    if (status < 1) return status;
    if (!DataCanHoldPage(page.tif.get(), layout, page.stream.size)) return LTKIT_ERROR_FILE_CORRUPT;
    status = sink.Begin(layout.header);
    if (status < 1) return status;
    const int errorsBefore = page.diagnostics.errors;
    const int warningsBefore = page.diagnostics.warnings;
    TIFF* tif = page.tif.get();
    if (layout.source == TiffSource::Rendered) status = DecodeRendered(tif, layout, sink);
    else if (layout.tiled || (layout.planarConfig == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1))
        status = Bands(tif, layout).Run(sink);
    else status = DecodeScanlines(tif, layout, sink);
    if (status < 1) return status;
    // libtiff reports damaged data as errors, and for fax data often only as warnings
    // (a bad code word, a line of the wrong length, missing end-of-line codes) while it
    // goes on with made-up pixels; such a page is refused instead of delivered damaged.
    if (page.diagnostics.errors != errorsBefore) return LTKIT_ERROR_FILE_CORRUPT;
    if (IsCcitt(layout.compression) && page.diagnostics.warnings != warningsBefore) return LTKIT_ERROR_FILE_CORRUPT;
    return LTKIT_SUCCESS;
}

}  // namespace ltkit
