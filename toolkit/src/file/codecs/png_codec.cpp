// PNG codec on libpng. Reads every colour type and depth from memory and writes 1, 4, 8, 24
// and 32 bits per pixel. libpng's errors are trapped with setjmp inside this file (the error
// callback long-jumps back, nothing is printed), its warnings are dropped, and every call
// keeps its state in locals, so any number of threads may load and save at once.
//
// Depth delivered on load (describe() reports the same):
//   gray 1 bit            -> 1 bit, palette black/white
//   gray 2 bits           -> 8 bits, gray ramp (samples scaled to 0, 85, 170, 255)
//   gray 4 bits           -> 4 bits, 16-level gray palette
//   gray 8 and 16 bits    -> 8 bits, gray ramp (16 bits rounded to 8)
//   palette 1, 4, 8 bits  -> the same depth with the file's palette
//   palette 2 bits        -> 8 bits with the file's palette
//   RGB 8 and 16 bits     -> 24 bits BGR
//   any alpha channel, or a tRNS chunk that makes something transparent (a palette entry
//   below 255, or a transparent gray or RGB value) -> 32 bits BGRA, alpha not premultiplied
// Samples are taken as stored: no gamma or colour-profile correction.
//
// Save: 1, 4 and 8 bits whose palette is the gray ramp (black and white at 1 bit) become gray
// PNG samples, other palettes a PLTE chunk covering every index the pixels use; 24 and 32
// bits become RGB and RGBA. The resolution goes into pHYs. Settings: see png_codec.h.
#include "file/codecs/png_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "file/codec.h"
#include "ltkit/formats.h"
#include "ltkit/status.h"

namespace ltkit {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Error callback: remember nothing, print nothing, return to the setjmp of the call.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// ---------------------------------------------------------------------------------------
// Reading

struct MemoryReader {
    ByteSpan file;
    std::size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->file.size - reader->position) png_error(png, "truncated");
    std::memcpy(out, reader->file.data + reader->position, length);
    reader->position += length;
}

// One libpng read handle with its info record, freed on every path.
class ReadHandle {
public:
    ReadHandle() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~ReadHandle() {
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Everything a read call keeps across its setjmp frame.
struct ReadState {
    ReadHandle handle;
    MemoryReader reader;
    ImageHeader header;
    std::vector<png_bytep> rows;  // interlaced images: every row of the sink
};

std::int32_t DotsPerInch(png_uint_32 dotsPerMetre) {
    const double dpi = static_cast<double>(dotsPerMetre) * 0.0254 + 0.5;
    return dpi >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(dpi);
}

void SetGrayPalette(ImageHeader& header, int levels) {
    header.paletteSize = levels;
    for (int i = 0; i < levels; ++i) {
        const auto value = static_cast<BYTE>(i * 255 / (levels - 1));
        header.palette[i] = RGBQUAD{value, value, value, 0};
    }
}

// True when the tRNS chunk makes at least one pixel value less than opaque.
bool HasTransparency(png_structp png, png_infop info, int colorType) {
    if (!png_get_valid(png, info, PNG_INFO_tRNS)) return false;
    if (colorType != PNG_COLOR_TYPE_PALETTE) return true;  // a transparent key colour
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    png_get_tRNS(png, info, &alpha, &count, &key);
    for (int i = 0; i < count; ++i) {
        if (alpha[i] != 255) return true;
    }
    return false;
}

// Chooses the delivered depth from the chunks before the image data and sets the libpng
// transformations that produce exactly that DIB row layout (see the table at the top).
void ChooseLayout(png_structp png, png_infop info, ImageHeader& header) {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    header.width = static_cast<std::int32_t>(width);
    header.height = static_cast<std::int32_t>(height);

    if (depth == 16) png_set_scale_16(png);
    const bool transparent = HasTransparency(png, info, colorType);
    if (transparent || (colorType & PNG_COLOR_MASK_ALPHA)) {
        png_set_expand(png);  // palette to RGB, low depths to 8, tRNS to alpha
        if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        png_set_bgr(png);
        header.bitsPerPixel = 32;
    } else if (colorType == PNG_COLOR_TYPE_RGB) {
        png_set_bgr(png);
        header.bitsPerPixel = 24;
    } else if (colorType == PNG_COLOR_TYPE_GRAY) {
        if (depth == 1) {
            header.bitsPerPixel = 1;
            SetGrayPalette(header, 2);
        } else if (depth == 4) {
            header.bitsPerPixel = 4;
            SetGrayPalette(header, 16);
        } else {
            if (depth == 2) png_set_expand_gray_1_2_4_to_8(png);
            header.bitsPerPixel = 8;
            SetGrayPalette(header, 256);
        }
    } else {  // palette without transparency
        if (depth == 2) png_set_packing(png);
        header.bitsPerPixel = depth == 2 ? 8 : depth;
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        header.paletteSize = std::clamp(count, 0, 256);
        for (int i = 0; i < header.paletteSize; ++i)
            header.palette[i] = RGBQUAD{entries[i].blue, entries[i].green, entries[i].red, 0};
    }

    png_uint_32 xDots = 0, yDots = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &xDots, &yDots, &unit) && unit == PNG_RESOLUTION_METER) {
        header.xResolution = DotsPerInch(xDots);
        header.yResolution = DotsPerInch(yDots);
    }
}

// The sides of the image straight from IHDR (before libpng sees it), so that an absurd size
// is refused with its own status rather than as a libpng error.
bool PeekSides(ByteSpan file, std::uint32_t* width, std::uint32_t* height) {
    if (file.size < 33 || std::memcmp(file.data + 12, "IHDR", 4) != 0) return false;
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{file.data[at]} << 24 | std::uint32_t{file.data[at + 1]} << 16 |
               std::uint32_t{file.data[at + 2]} << 8 | std::uint32_t{file.data[at + 3]};
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

// Checks and reads the chunks up to the image data; fills state.header.
int ReadHeader(ReadState& state) {
    const ByteSpan file = state.reader.file;
    if (file.size < 8 || std::memcmp(file.data, kSignature, 8) != 0) return LTKIT_ERROR_FILE_FORMAT;
    std::uint32_t width = 0, height = 0;
    if (!PeekSides(file, &width, &height)) return LTKIT_ERROR_FILE_CORRUPT;
    if (width > kPngMaxSide || height > kPngMaxSide) return LTKIT_ERROR_IMAGE_TOO_LARGE;
    if (!state.handle.ok()) return LTKIT_ERROR_NO_MEMORY;

    png_structp png = state.handle.png();
    png_infop info = state.handle.info();
    if (setjmp(png_jmpbuf(png))) return LTKIT_ERROR_FILE_CORRUPT;
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    png_set_chunk_malloc_max(png, kPngMaxChunkBytes);
    png_set_read_fn(png, &state.reader, ReadFromMemory);
    png_read_info(png, info);
    ChooseLayout(png, info, state.header);

    // Deflate shrinks by at most 1032:1, so a file too short for its declared rows is cut
    // short or lying; refuse it before any image memory is taken.
    const std::uint64_t rawRow =
        (std::uint64_t{width} * png_get_channels(png, info) * png_get_bit_depth(png, info) + 7) / 8 + 1;
    if (rawRow * height / kDeflateMaxRatio > file.size) return LTKIT_ERROR_FILE_CORRUPT;
    return LTKIT_SUCCESS;
}

int DecodeRows(ReadState& state, ImageSink& sink) {
    png_structp png = state.handle.png();
    png_infop info = state.handle.info();
    if (setjmp(png_jmpbuf(png))) return LTKIT_ERROR_FILE_CORRUPT;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const std::uint64_t dibRowBytes =
        (std::uint64_t(state.header.width) * state.header.bitsPerPixel + 7) / 8;
    if (png_get_rowbytes(png, info) != dibRowBytes) return LTKIT_FAILURE;  // layout choice broken

    const int status = sink.Begin(state.header);
    if (status < LTKIT_SUCCESS) return status;
    const std::int32_t height = state.header.height;
    if (passes == 1) {
        for (std::int32_t y = 0; y < height; ++y) png_read_row(png, sink.Row(y), nullptr);
    } else {
        // Interlaced: each pass fills its pixels into the rows the earlier passes began.
        for (std::int32_t y = 0; y < height; ++y) state.rows[y] = sink.Row(y);
        for (int pass = 0; pass < passes; ++pass) {
            for (std::int32_t y = 0; y < height; ++y) png_read_row(png, state.rows[y], nullptr);
        }
    }
    // The chunks after the image data carry nothing we deliver, so they are not read: a
    // file cut after its last image byte still loads.
    return LTKIT_SUCCESS;
}

bool SniffPng(const std::uint8_t* head, std::size_t size) {
    return size >= 8 && std::memcmp(head, kSignature, 8) == 0;
}

int DescribePng(ByteSpan file, int page, FileDescription* out) {
    if (!out) return LTKIT_ERROR_INVALID_PARAMETER;
    if (page != 1) return LTKIT_ERROR_PAGE_NOT_FOUND;
    ReadState state;
    state.reader.file = file;
    const int status = ReadHeader(state);
    if (status < LTKIT_SUCCESS) return status;
    *out = FileDescription{};
    out->image = state.header;
    out->pageCount = 1;
    out->formatCode = FORMAT_PNG;
    out->compression = png_get_interlace_type(state.handle.png(), state.handle.info());
    return LTKIT_SUCCESS;
}

int DecodePng(ByteSpan file, int page, ImageSink& sink) {
    if (page != 1) return LTKIT_ERROR_PAGE_NOT_FOUND;
    ReadState state;
    state.reader.file = file;
    int status = ReadHeader(state);
    if (status < LTKIT_SUCCESS) return status;
    if (png_get_interlace_type(state.handle.png(), state.handle.info()) != PNG_INTERLACE_NONE)
        state.rows.resize(static_cast<std::size_t>(state.header.height));
    return DecodeRows(state, sink);
}

// ---------------------------------------------------------------------------------------
// Writing

// Collects libpng's output and hands it to the file in large writes.
struct HandleWriter {
    HANDLE file = nullptr;
    std::vector<std::uint8_t> buffer;
    bool failed = false;

    bool Flush() {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file, buffer.data() + done, chunk, &written, nullptr) || written == 0) {
                failed = true;
                return false;
            }
            done += written;
        }
        buffer.clear();
        return true;
    }
};

void WriteToHandle(png_structp png, png_bytep data, png_size_t length) {
    auto* writer = static_cast<HandleWriter*>(png_get_io_ptr(png));
    writer->buffer.insert(writer->buffer.end(), data, data + length);
    if (writer->buffer.size() >= kPngWriteBufferBytes && !writer->Flush()) png_error(png, "write");
}
void FlushNothing(png_structp) {}

class WriteHandle {
public:
    WriteHandle() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~WriteHandle() {
        if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    }
    WriteHandle(const WriteHandle&) = delete;
    WriteHandle& operator=(const WriteHandle&) = delete;
    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// How an image view goes into PNG chunks.
struct PngTarget {
    int colorType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    bool bgr = false;
    std::vector<png_color> palette;
};

bool IsGrayPalette(const ImageHeader& header, int entries, int levels) {
    if (entries < 1) return false;
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD& c = header.palette[i];
        const int value = i * 255 / (levels - 1);
        if (c.rgbRed != value || c.rgbGreen != value || c.rgbBlue != value) return false;
    }
    return true;
}

// The highest palette index that the image uses, so that the PLTE chunk covers every pixel.
int HighestIndex(const ImageView& view) {
    const ImageHeader& h = view.header;
    const std::size_t bytes = (std::size_t(h.width) * h.bitsPerPixel + 7) / 8;
    const int perByte = 8 / h.bitsPerPixel;
    const int mask = (1 << h.bitsPerPixel) - 1;
    int highest = 0;
    for (std::int32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = view.Row(y);
        if (h.bitsPerPixel == 8) {
            highest = std::max(highest, int(*std::max_element(row, row + bytes)));
            continue;
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            for (int k = 0; k < perByte; ++k) {
                const std::int64_t x = std::int64_t(i) * perByte + k;
                if (x >= h.width) break;
                highest = std::max(highest, (row[i] >> (8 - h.bitsPerPixel * (k + 1))) & mask);
            }
        }
        if (highest == mask) break;
    }
    return highest;
}

PngTarget ChooseTarget(const ImageView& view) {
    const ImageHeader& h = view.header;
    PngTarget target;
    if (h.bitsPerPixel >= 24) {
        target.colorType = h.bitsPerPixel == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
        target.bgr = true;
        return target;
    }
    const int levels = 1 << h.bitsPerPixel;
    const int declared = h.paletteSize > 0 ? std::min(h.paletteSize, levels) : levels;
    const int entries = std::max(declared, HighestIndex(view) + 1);
    target.bitDepth = h.bitsPerPixel;
    // A gray ramp (black to white in equal steps) is written as gray samples.
    const bool gray = h.bitsPerPixel == 8 ? IsGrayPalette(h, entries, 256)
                                          : entries == levels && IsGrayPalette(h, entries, levels);
    if (gray) return target;
    target.colorType = PNG_COLOR_TYPE_PALETTE;
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD& c = h.palette[i];
        target.palette.push_back(png_color{c.rgbRed, c.rgbGreen, c.rgbBlue});
    }
    return target;
}

png_uint_32 DotsPerMetre(std::int32_t dpi) { return static_cast<png_uint_32>(dpi / 0.0254 + 0.5); }

int WriteImage(WriteHandle& handle, HandleWriter& writer, const ImageView& view,
               const PngTarget& target) {
    png_structp png = handle.png();
    png_infop info = handle.info();
    if (setjmp(png_jmpbuf(png))) return writer.failed ? LTKIT_ERROR_FILE_WRITE : LTKIT_FAILURE;
    png_set_write_fn(png, &writer, WriteToHandle, FlushNothing);
    const ImageHeader& h = view.header;
    png_set_IHDR(png, info, static_cast<png_uint_32>(h.width), static_cast<png_uint_32>(h.height),
                 target.bitDepth, target.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!target.palette.empty())
        png_set_PLTE(png, info, target.palette.data(), static_cast<int>(target.palette.size()));
    if (h.xResolution > 0 && h.yResolution > 0)
        png_set_pHYs(png, info, DotsPerMetre(h.xResolution), DotsPerMetre(h.yResolution),
                     PNG_RESOLUTION_METER);
    // Filtering pays off for continuous-tone rows only; palette and packed rows go unfiltered.
    const bool continuous = target.colorType != PNG_COLOR_TYPE_PALETTE && target.bitDepth == 8;
    png_set_filter(png, PNG_FILTER_TYPE_BASE, continuous ? kPngFilters : PNG_FILTER_NONE);
    png_set_compression_level(png, kPngZlibLevel);
    png_write_info(png, info);
    if (target.bgr) png_set_bgr(png);
    for (std::int32_t y = 0; y < h.height; ++y) png_write_row(png, view.Row(y));
    png_write_end(png, nullptr);
    return writer.Flush() ? LTKIT_SUCCESS : LTKIT_ERROR_FILE_WRITE;
}

int EncodePng(const SaveRequest& request) {
    const ImageView* view = request.image;
    if (!view || !view->bits || !request.file || request.file == INVALID_HANDLE_VALUE)
        return LTKIT_ERROR_INVALID_PARAMETER;
    if (request.formatCode != FORMAT_PNG) return LTKIT_ERROR_SAVE_FORMAT;
    const ImageHeader& h = view->header;
    const int bpp = h.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return LTKIT_ERROR_BITS_PER_PIXEL;
    if (h.width <= 0 || h.height <= 0) return LTKIT_ERROR_INVALID_PARAMETER;
    if (std::uint32_t(h.width) > kPngMaxSide || std::uint32_t(h.height) > kPngMaxSide)
        return LTKIT_ERROR_IMAGE_TOO_LARGE;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>((std::int64_t(h.width) * bpp + 7) / 8);
    if ((view->stride < 0 ? -view->stride : view->stride) < rowBytes) return LTKIT_ERROR_INVALID_PARAMETER;

    const PngTarget target = ChooseTarget(*view);
    WriteHandle handle;
    if (!handle.ok()) return LTKIT_ERROR_NO_MEMORY;
    HandleWriter writer;
    writer.file = request.file;
    writer.buffer.reserve(kPngWriteBufferBytes + 65536);
    return WriteImage(handle, writer, *view, target);
}

constexpr int kPngWrites[] = {FORMAT_PNG, FORMAT_NONE};

}  // namespace

extern const Codec kPngCodec;
const Codec kPngCodec = {"PNG", SniffPng, DescribePng, DecodePng, EncodePng, kPngWrites};

}  // namespace ltkit
