// GIF codec on giflib, read only: the first image of the file, placed on the logical
// screen as an 8-bit palette image (the screen's background index around it), or, when its
// graphic control block names a transparent index, as a 32-bit image whose pixels of that
// index are transparent. giflib reports errors through return codes and prints nothing;
// its state lives in the handle.
#include "ltkit/status.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "file/codec.h"
#include "kernel/dib_block.h"
#include "ltkit/formats.h"

namespace ltkit {
namespace {

struct MemoryReader {
    ByteSpan file;
    std::size_t pos = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t left = reader->file.size - reader->pos;
    const std::size_t n = static_cast<std::size_t>(length) < left ? static_cast<std::size_t>(length) : left;
    std::memcpy(buffer, reader->file.data + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

bool SniffGif(const std::uint8_t* head, std::size_t size) {
    return size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
}

// The first image and what its graphic control block says.
struct FirstImage {
    GifPtr gif;
    int transparentIndex = NO_TRANSPARENT_COLOR;
};

// Opens the file and reads up to the first image descriptor.
int OpenFirstImage(ByteSpan file, MemoryReader* reader, FirstImage* out) {
    reader->file = file;
    int transparentIndex = NO_TRANSPARENT_COLOR;
    int error = 0;
    GifPtr gif(DGifOpen(reader, ReadFromMemory, &error));
    if (!gif) return LTKIT_ERROR_FILE_CORRUPT;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return LTKIT_ERROR_FILE_CORRUPT;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return LTKIT_ERROR_FILE_CORRUPT;
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return LTKIT_ERROR_FILE_CORRUPT;
            GraphicsControlBlock control;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;  // the last block before the image rules
            while (block != nullptr)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return LTKIT_ERROR_FILE_CORRUPT;
            continue;
        }
        return LTKIT_ERROR_FILE_CORRUPT;  // the terminator before any image, or garbage
    }
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->Image.Width <= 0 || gif->Image.Height <= 0)
        return LTKIT_ERROR_FILE_CORRUPT;
    out->gif = std::move(gif);
    out->transparentIndex = transparentIndex >= 0 && transparentIndex < 256 ? transparentIndex : NO_TRANSPARENT_COLOR;
    return LTKIT_SUCCESS;
}

ImageHeader HeaderOf(const FirstImage& image) {
    const GifFileType& gif = *image.gif;
    ImageHeader h;
    h.width = gif.SWidth;
    h.height = gif.SHeight;
    h.bitsPerPixel = image.transparentIndex == NO_TRANSPARENT_COLOR ? 8 : 32;
    const ColorMapObject* map = gif.Image.ColorMap != nullptr ? gif.Image.ColorMap : gif.SColorMap;
    if (map != nullptr && map->ColorCount > 0 && map->Colors != nullptr) {
        h.paletteSize = map->ColorCount < 256 ? map->ColorCount : 256;
        for (int i = 0; i < h.paletteSize; ++i)
            h.palette[i] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
    } else {
        h.paletteSize = 256;  // no colour map: indices read as gray levels
        for (int i = 0; i < 256; ++i) h.palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    }
    return h;
}

int DescribeGif(ByteSpan file, int page, FileDescription* out) {
    MemoryReader reader;
    FirstImage image;
    const int status = OpenFirstImage(file, &reader, &image);
    if (status != LTKIT_SUCCESS) return status;
    if (page != 1) return LTKIT_ERROR_PAGE_NOT_FOUND;
    out->image = HeaderOf(image);
    if (out->image.bitsPerPixel > 8) out->image.paletteSize = 0;
    out->pageCount = 1;
    out->formatCode = FORMAT_NONE;
    out->compression = 0;
    return LTKIT_SUCCESS;
}

int DecodeGif(ByteSpan file, int page, ImageSink& sink) {
    MemoryReader reader;
    FirstImage image;
    int status = OpenFirstImage(file, &reader, &image);
    if (status != LTKIT_SUCCESS) return status;
    if (page != 1) return LTKIT_ERROR_PAGE_NOT_FOUND;
    GifFileType* gif = image.gif.get();
    const GifImageDesc& frame = gif->Image;
    // The frame is decoded whole even where it lies off the screen: bound it as an image.
    DibShape frameShape;
    frameShape.width = frame.Width;
    frameShape.height = frame.Height;
    frameShape.bitsPerPixel = 8;
    frameShape.paletteSize = 256;
    status = CheckShape(frameShape);
    if (status != LTKIT_SUCCESS) return status;
    ImageHeader header = HeaderOf(image);
    // GIF's LZW codes are at most 12 bits and stand for at most 4096 pixels each. The screen
    // is held whole too (filled with the background), so it is bounded by the file as well.
    constexpr std::uint64_t kLzwMaxExpansion = 4096 * 8 / 12 + 1;
    const std::uint64_t framePixels = std::uint64_t(frame.Width) * std::uint64_t(frame.Height);
    const std::uint64_t screenPixels = std::uint64_t(header.width) * std::uint64_t(header.height);
    if (!DataCanHold(file.size, std::max(framePixels, screenPixels), kLzwMaxExpansion)) return LTKIT_ERROR_FILE_CORRUPT;
    // The colours of a 32-bit image: the palette with the transparent entry clear.
    RGBQUAD colours[256] = {};
    const bool expand = header.bitsPerPixel == 32;
    if (expand) {
        for (int i = 0; i < header.paletteSize; ++i) {
            colours[i] = header.palette[i];
            colours[i].rgbReserved = 0xFF;
        }
        colours[image.transparentIndex] = RGBQUAD{0, 0, 0, 0};
        header.paletteSize = 0;
    }
    status = sink.Begin(header);
    if (status != LTKIT_SUCCESS) return status;
    auto put = [&](std::uint8_t* row, int x, GifPixelType index) {
        if (expand) std::memcpy(row + 4 * static_cast<std::size_t>(x), &colours[index], 4);
        else row[x] = index;
    };
    const auto background = static_cast<GifPixelType>(gif->SBackGroundColor);
    for (std::int32_t y = 0; y < header.height; ++y) {
        std::uint8_t* row = sink.Row(y);
        for (std::int32_t x = 0; x < header.width; ++x) put(row, x, background);
    }

    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    auto place = [&](int frameRow) {
        const int y = frame.Top + frameRow;
        if (y < 0 || y >= header.height) return;
        std::uint8_t* row = sink.Row(y);
        for (int x = 0; x < frame.Width; ++x) {
            const int sx = frame.Left + x;
            if (sx >= 0 && sx < header.width) put(row, sx, line[static_cast<std::size_t>(x)]);
        }
    };
    if (frame.Interlace) {
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int r = kStart[pass]; r < frame.Height; r += kStep[pass]) {
                if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return LTKIT_ERROR_FILE_CORRUPT;
                place(r);
            }
    } else {
        for (int r = 0; r < frame.Height; ++r) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return LTKIT_ERROR_FILE_CORRUPT;
            place(r);
        }
    }
    return LTKIT_SUCCESS;
}

}  // namespace

extern const Codec kGifCodec;
const Codec kGifCodec = {"GIF", SniffGif, DescribeGif, DecodeGif, nullptr, nullptr};

}  // namespace ltkit
