// Bilevel TIFF page files: the coded bytes of the one strip are embedded as they are, as
// CCITT fax data with /K 0, or, when the document asks for Group 4, decoded and coded
// again as Group 4 (/K -1) by libtiff. libtiff works on memory, its messages go to each
// handle's own handlers, which drop them.
#include <algorithm>
#include <cstdarg>
#include <climits>
#include <memory>

#include <tiffio.h>

#include "page_image.h"

namespace zqpdf {

namespace {

struct MemoryStream {
    const std::vector<std::uint8_t>* bytes;
    std::uint64_t position;
};

tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* stream = static_cast<MemoryStream*>(handle);
    const std::uint64_t total = stream->bytes->size();
    if (size <= 0 || stream->position >= total) return 0;
    const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - stream->position);
    std::copy_n(stream->bytes->data() + stream->position, count, static_cast<std::uint8_t*>(buffer));
    stream->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t StreamWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<MemoryStream*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = stream->position;
    else if (whence == SEEK_END) base = stream->bytes->size();
    stream->position = base + offset;
    return stream->position;
}

// Writing into memory: the Group 4 file being made.
struct GrowingStream {
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
};

tmsize_t GrowingWrite(thandle_t handle, void* buffer, tmsize_t size) {
    auto* stream = static_cast<GrowingStream*>(handle);
    if (size < 0) return 0;
    const std::uint64_t end = stream->position + static_cast<std::uint64_t>(size);
    if (end > stream->bytes.size()) stream->bytes.resize(static_cast<std::size_t>(end));
    std::copy_n(static_cast<const std::uint8_t*>(buffer), size, stream->bytes.data() + stream->position);
    stream->position = end;
    return size;
}

tmsize_t GrowingRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* stream = static_cast<GrowingStream*>(handle);
    if (size <= 0 || stream->position >= stream->bytes.size()) return 0;
    const std::uint64_t count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), stream->bytes.size() - stream->position);
    std::copy_n(stream->bytes.data() + stream->position, count, static_cast<std::uint8_t*>(buffer));
    stream->position += count;
    return static_cast<tmsize_t>(count);
}

toff_t GrowingSeek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<GrowingStream*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = stream->position;
    else if (whence == SEEK_END) base = stream->bytes.size();
    stream->position = base + offset;
    return stream->position;
}

toff_t GrowingSize(thandle_t handle) { return static_cast<GrowingStream*>(handle)->bytes.size(); }

int StreamClose(thandle_t) { return 0; }

toff_t StreamSize(thandle_t handle) { return static_cast<MemoryStream*>(handle)->bytes->size(); }

int StreamMap(thandle_t, void**, toff_t*) { return 0; }

void StreamUnmap(thandle_t, void*, toff_t) {}

int DropMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct OptionsCloser {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::uint8_t ReverseBits(std::uint8_t value) {
    value = static_cast<std::uint8_t>(((value & 0xF0) >> 4) | ((value & 0x0F) << 4));
    value = static_cast<std::uint8_t>(((value & 0xCC) >> 2) | ((value & 0x33) << 2));
    return static_cast<std::uint8_t>(((value & 0xAA) >> 1) | ((value & 0x55) << 1));
}

// The decoded rows coded again as one Group 4 strip; `coded` receives the strip's bytes.
bool CodeAsGroup4(TIFF* source, std::uint32_t width, std::uint32_t height, std::uint16_t photometric,
                  std::vector<std::uint8_t>& coded) {
    const tmsize_t stripBytes = TIFFStripSize(source);
    if (stripBytes <= 0) return false;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stripBytes));
    if (TIFFReadEncodedStrip(source, 0, rows.data(), stripBytes) != stripBytes) return false;

    std::unique_ptr<TIFFOpenOptions, OptionsCloser> options(TIFFOpenOptionsAlloc());
    if (!options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropMessage, nullptr);
    GrowingStream out;
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("group4", "wm", &out, GrowingRead, GrowingWrite,
                                                            GrowingSeek, StreamClose, GrowingSize, StreamMap,
                                                            StreamUnmap, options.get()));
    if (!tif) return false;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, height);
    if (TIFFWriteEncodedStrip(tif.get(), 0, rows.data(), stripBytes) < 0) return false;
    if (!TIFFWriteDirectory(tif.get())) return false;
    // The strip stands where the first write put it: after the header, before the directory.
    int error = 0;
    TIFFSetDirectory(tif.get(), 0);
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif.get(), 0, &error);
    if (error) return false;
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(tif.get(), 0, &error);
    if (error || count == 0 || offset > out.bytes.size() || count > out.bytes.size() - offset) return false;
    coded.assign(out.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 out.bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
    return true;
}

}  // namespace

bool ParseCcittPage(std::vector<std::uint8_t> file, bool group4, PageImage& image) {
    std::unique_ptr<TIFFOpenOptions, OptionsCloser> options(TIFFOpenOptionsAlloc());
    if (!options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), 64 << 20);

    MemoryStream stream{&file, 0};
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("page", "rm", &stream, StreamRead, StreamWrite,
                                                            StreamSeek, StreamClose, StreamSize, StreamMap,
                                                            StreamUnmap, options.get()));
    if (!tif) return false;

    std::uint32_t width = 0, height = 0, t4Options = 0;
    std::uint16_t compression = 0, bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE,
                  fillOrder = FILLORDER_MSB2LSB;
    if (TIFFIsTiled(tif.get())) return false;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        return false;
    if (!TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression) || compression != COMPRESSION_CCITTFAX3)
        return false;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif.get(), TIFFTAG_GROUP3OPTIONS, &t4Options);
    if (bits != 1 || samples != 1) return false;
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) return false;
    if (fillOrder != FILLORDER_MSB2LSB && fillOrder != FILLORDER_LSB2MSB) return false;
    // Two-dimensional coding and uncompressed mode are not one-dimensional Group 3 data.
    if ((t4Options & (GROUP3OPT_2DENCODING | GROUP3OPT_UNCOMPRESSED)) != 0) return false;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
    if (TIFFNumberOfStrips(tif.get()) != 1) return false;
    int error = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif.get(), 0, &error);
    if (error) return false;
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(tif.get(), 0, &error);
    if (error || count == 0 || offset > file.size() || count > file.size() - offset) return false;
    // Fax coding calls 0 bits white; a min-is-black image stores its black pixels as 0.
    const bool blackIs1 = photometric == PHOTOMETRIC_MINISBLACK;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    if (group4) {
        std::vector<std::uint8_t> coded;
        if (!CodeAsGroup4(tif.get(), width, height, photometric, coded)) return false;
        image.decodeEntries = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns ";
        image.decodeEntries += std::to_string(width);
        image.decodeEntries += " /Rows ";
        image.decodeEntries += std::to_string(height);
        image.decodeEntries += blackIs1 ? " /BlackIs1 true" : " /BlackIs1 false";
        image.decodeEntries += " >>";
        image.file = std::move(coded);
        image.offset = 0;
        image.size = image.file.size();
        image.leadingZeros = 0;
        // Group 4 data has no fill bits to put ahead: a first byte that reads as a line end
        // is left to the reader's rule that the stream starts after "stream" and one EOL.
        return true;
    }
    tif.reset();

    const auto begin = static_cast<std::size_t>(offset);
    const auto size = static_cast<std::size_t>(count);
    if (fillOrder == FILLORDER_LSB2MSB)
        for (std::size_t i = begin; i < begin + size; ++i) file[i] = ReverseBits(file[i]);

    image.decodeEntries = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns ";
    image.decodeEntries += std::to_string(width);
    image.decodeEntries += " /Rows ";
    image.decodeEntries += std::to_string(height);
    image.decodeEntries += blackIs1 ? " /BlackIs1 true" : " /BlackIs1 false";
    // Fill bits (T4Options bit 2) are zero bits ahead of end-of-line codes, which Group 3
    // decoders skip; the data is therefore not declared /EncodedByteAlign, whose meaning
    // for one-dimensional data readers do not agree on.
    image.decodeEntries += " >>";
    image.offset = begin;
    image.size = size;
    // A stream's first bytes must not be line ends, which readers take as part of the
    // "stream" keyword's line; zero bits ahead of the first code are fill and change nothing.
    image.leadingZeros = (file[begin] == '\r' || file[begin] == '\n') ? 1 : 0;
    image.file = std::move(file);
    return true;
}

}  // namespace zqpdf
