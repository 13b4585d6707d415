// JPEG codec on libjpeg-turbo. Reads baseline and progressive files from memory and writes
// JFIF (format 21). libjpeg's error exit long-jumps back into this file, its messages are
// never printed, and every call keeps its state in locals (thread-safe).
//
// Load: gray files give 8 bits with a gray ramp; YCbCr and RGB give 24-bit BGR (libjpeg
// converts straight to BGR); CMYK and YCCK give 24-bit BGR through CMYK, inverted when the
// file carries an Adobe APP14 marker (the convention of the writers that add it: 0 means full
// ink). Resolution comes from the JFIF density (dots per inch or per centimetre), else from
// EXIF X/YResolution.
//
// Damaged data: libjpeg only warns when the data ends early or a scan is corrupt, and then
// fills the rest of the image with gray. Such a load fails with LTKIT_ERROR_FILE_CORRUPT instead
// of delivering a damaged image. Warnings that lose no pixels (stray bytes between markers,
// an unknown JFIF revision or Adobe transform, a bad ICC marker) are accepted. The end
// marker of a sequential file is not required once every row has been decoded.
//
// Save: an 8-bit image whose palette is the gray ramp is written gray; every other image as
// 24-bit YCbCr with 4:2:0 chroma subsampling. JFIF density carries the resolution.
#include "file/codecs/jpeg_codec.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, whose configuration it reads

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "file/codec.h"
#include "ltkit/formats.h"
#include "ltkit/status.h"

namespace ltkit {

int JpegQualityFromFactor(int qualityFactor) {
    if (qualityFactor < 0 || qualityFactor > 255) return 0;
    if (qualityFactor == 0) return kJpegDefaultQuality;
    return 100 - ((qualityFactor - 1) * 99 + 127) / 254;
}

namespace {

// ---------------------------------------------------------------------------------------
// Error trapping shared by both directions

struct ErrorTrap {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the trap
    std::jmp_buf jump;
    int status = LTKIT_FAILURE;
    bool decoding = false;
};

int StatusOfError(int code) {
    switch (code) {
        case JERR_NO_SOI: return LTKIT_ERROR_FILE_FORMAT;
        case JERR_OUT_OF_MEMORY:
        case JERR_VIRTUAL_BUG: return LTKIT_ERROR_NO_MEMORY;
        case JERR_NO_BACKING_STORE: return LTKIT_ERROR_IMAGE_TOO_LARGE;  // past our memory bound
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW: return LTKIT_ERROR_IMAGE_TOO_LARGE;
        case JERR_CONVERSION_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_NOTIMPL:
        case JERR_BAD_PRECISION: return LTKIT_ERROR_UNSUPPORTED;
        default: return LTKIT_ERROR_FILE_CORRUPT;
    }
}

void OnError(j_common_ptr common) {
    auto* trap = reinterpret_cast<ErrorTrap*>(common->err);
    if (trap->status == LTKIT_FAILURE) trap->status = StatusOfError(common->err->msg_code);
    std::longjmp(trap->jump, 1);
}

// Warnings that mean pixels were lost or made up end the load.
bool LosesPixels(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
        case JWRN_ARITH_BAD_CODE:
#endif
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL: return true;
        default: return false;
    }
}

void OnMessage(j_common_ptr common, int level) {
    auto* trap = reinterpret_cast<ErrorTrap*>(common->err);
    if (level < 0 && trap->decoding && LosesPixels(common->err->msg_code)) {
        trap->status = LTKIT_ERROR_FILE_CORRUPT;
        std::longjmp(trap->jump, 1);
    }
}

void PrintNothing(j_common_ptr) {}

void InstallTrap(ErrorTrap& trap, bool decoding) {
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnMessage;
    trap.manager.output_message = PrintNothing;
    trap.decoding = decoding;
}

// ---------------------------------------------------------------------------------------
// Reading

// A progress hook that refuses files with an absurd number of scans.
struct ScanGuard {
    jpeg_progress_mgr manager;
};

void CountScans(j_common_ptr common) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(common);
    if (decoder->is_decompressor && decoder->input_scan_number > kJpegMaxScans) {
        auto* trap = reinterpret_cast<ErrorTrap*>(common->err);
        trap->status = LTKIT_ERROR_FILE_CORRUPT;
        std::longjmp(trap->jump, 1);
    }
}

struct Decoder {
    jpeg_decompress_struct info;
    ErrorTrap trap;
    ScanGuard guard;
    bool created = false;
    Decoder() {
        std::memset(&info, 0, sizeof info);
        std::memset(&guard, 0, sizeof guard);
    }
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

enum class Conversion { Direct, Cmyk };

struct ReadLayout {
    ImageHeader header;
    Conversion conversion = Conversion::Direct;
    bool invertedCmyk = false;
};

std::int32_t Clamp32(double value) {
    if (!(value >= 0.0)) return 0;
    return value >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(value);
}

Resolution FileResolution(const jpeg_decompress_struct& info) {
    Resolution r;
    if (info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0) {
        if (info.density_unit == 1) {
            r.x = info.X_density;
            r.y = info.Y_density;
            return r;
        }
        if (info.density_unit == 2) {
            r.x = Clamp32(info.X_density * 2.54 + 0.5);
            r.y = Clamp32(info.Y_density * 2.54 + 0.5);
            return r;
        }
    }
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && ReadExifResolution(m->data, m->data_length, &r)) return r;
    }
    return Resolution{};
}

// Chooses what decode delivers and sets libjpeg's output colour space accordingly.
int ChooseLayout(jpeg_decompress_struct& info, ReadLayout& layout) {
    ImageHeader& header = layout.header;
    header.width = static_cast<std::int32_t>(info.image_width);
    header.height = static_cast<std::int32_t>(info.image_height);
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            header.bitsPerPixel = 8;
            header.paletteSize = 256;
            for (int i = 0; i < 256; ++i) {
                const auto v = static_cast<BYTE>(i);
                header.palette[i] = RGBQUAD{v, v, v, 0};
            }
            break;
        case JCS_YCbCr:
        case JCS_RGB:
            info.out_color_space = JCS_EXT_BGR;
            header.bitsPerPixel = 24;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            info.out_color_space = JCS_CMYK;  // libjpeg turns YCCK into CMYK
            header.bitsPerPixel = 24;
            layout.conversion = Conversion::Cmyk;
            layout.invertedCmyk = info.saw_Adobe_marker;
            break;
        default:
            return LTKIT_ERROR_UNSUPPORTED;
    }
    const Resolution resolution = FileResolution(info);
    header.xResolution = resolution.x;
    header.yResolution = resolution.y;
    return LTKIT_SUCCESS;
}

// Opens the file and reads its header; fills the layout. Runs under its own setjmp.
int ReadHeader(Decoder& decoder, ByteSpan file, ReadLayout& layout) {
    if (file.size < 3 || file.data[0] != 0xFF || file.data[1] != 0xD8) return LTKIT_ERROR_FILE_FORMAT;
    if (file.size > 0xFFFFFFFFu) return LTKIT_ERROR_FILE_CORRUPT;  // beyond libjpeg's source size
    jpeg_decompress_struct& info = decoder.info;
    InstallTrap(decoder.trap, true);
    info.err = &decoder.trap.manager;
    if (setjmp(decoder.trap.jump)) return decoder.trap.status;
    jpeg_create_decompress(&info);
    decoder.created = true;
    decoder.guard.manager.progress_monitor = CountScans;
    info.progress = &decoder.guard.manager;
    jpeg_mem_src(&info, file.data, static_cast<unsigned long>(file.size));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    const int status = ChooseLayout(info, layout);
    if (status < LTKIT_SUCCESS) return status;

    // Every block of the first component costs at least one bit of Huffman code, so a file
    // too short for that cannot hold its image; refuse it before taking image memory.
    if (!info.arith_code) {
        const std::uint64_t blocks = std::uint64_t{info.comp_info[0].width_in_blocks} *
                                     info.comp_info[0].height_in_blocks;
        if (blocks / 8 > file.size) return LTKIT_ERROR_FILE_CORRUPT;
    }
    return LTKIT_SUCCESS;
}

inline std::uint8_t Scale(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

void CmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width, bool inverted) {
    for (std::int32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = Scale(y, k);
        bgr[1] = Scale(m, k);
        bgr[2] = Scale(c, k);
    }
}

int DecodeRows(Decoder& decoder, const ReadLayout& layout, std::vector<std::uint8_t>& cmykRow,
               ImageSink& sink) {
    jpeg_decompress_struct& info = decoder.info;
    if (setjmp(decoder.trap.jump)) return decoder.trap.status;
    const int status = sink.Begin(layout.header);
    if (status < LTKIT_SUCCESS) return status;

    // The whole-image coefficient buffer of a progressive file is bounded by the image.
    const std::uint64_t samples = std::uint64_t{info.image_width} * info.image_height *
                                  static_cast<unsigned>(info.num_components);
    info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(
        (64u << 20) + 3 * samples, static_cast<std::uint64_t>(0x7FFFFFFF)));
    jpeg_start_decompress(&info);

    const std::int32_t height = layout.header.height;
    if (layout.conversion == Conversion::Direct) {
        JSAMPROW rows[16];
        while (info.output_scanline < info.output_height) {
            const auto first = static_cast<std::int32_t>(info.output_scanline);
            const int count = static_cast<int>(std::min<std::int32_t>(16, height - first));
            for (int i = 0; i < count; ++i) rows[i] = sink.Row(first + i);
            jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count));
        }
    } else {
        JSAMPROW row = cmykRow.data();
        while (info.output_scanline < info.output_height) {
            const auto y = static_cast<std::int32_t>(info.output_scanline);
            if (jpeg_read_scanlines(&info, &row, 1) != 1) return LTKIT_ERROR_FILE_CORRUPT;
            CmykToBgr(cmykRow.data(), sink.Row(y), layout.header.width, layout.invertedCmyk);
        }
    }
    // jpeg_finish_decompress is left out on purpose: it would only look for the end marker.
    return LTKIT_SUCCESS;
}

bool SniffJpeg(const std::uint8_t* head, std::size_t size) {
    return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

int DescribeJpeg(ByteSpan file, int page, FileDescription* out) {
    if (!out) return LTKIT_ERROR_INVALID_PARAMETER;
    if (page != 1) return LTKIT_ERROR_PAGE_NOT_FOUND;
    Decoder decoder;
    ReadLayout layout;
    const int status = ReadHeader(decoder, file, layout);
    if (status < LTKIT_SUCCESS) return status;
    *out = FileDescription{};
    out->image = layout.header;
    out->pageCount = 1;
    out->formatCode = FORMAT_JPEG;
    out->compression = decoder.info.progressive_mode ? 1 : 0;
    return LTKIT_SUCCESS;
}

int DecodeJpeg(ByteSpan file, int page, ImageSink& sink) {
    if (page != 1) return LTKIT_ERROR_PAGE_NOT_FOUND;
    Decoder decoder;
    ReadLayout layout;
    const int status = ReadHeader(decoder, file, layout);
    if (status < LTKIT_SUCCESS) return status;
    std::vector<std::uint8_t> cmykRow;
    if (layout.conversion == Conversion::Cmyk)
        cmykRow.resize(std::size_t(layout.header.width) * 4);
    return DecodeRows(decoder, layout, cmykRow, sink);
}

}  // namespace

int DecodeJpegSamples(ByteSpan file, std::int32_t width, std::int32_t height, std::size_t maxBytes,
                      JpegSamples* out) {
    Decoder decoder;
    ReadLayout layout;
    const int status = ReadHeader(decoder, file, layout);
    if (status < LTKIT_SUCCESS) return status;
    jpeg_decompress_struct& info = decoder.info;
    if (info.image_width != static_cast<JDIMENSION>(width) ||
        info.image_height != static_cast<JDIMENSION>(height))
        return LTKIT_ERROR_FILE_CORRUPT;
    int components = 0;
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE: info.out_color_space = JCS_GRAYSCALE; components = 1; break;
        case JCS_YCbCr:
        case JCS_RGB: info.out_color_space = JCS_RGB; components = 3; break;
        case JCS_CMYK:
        case JCS_YCCK: info.out_color_space = JCS_CMYK; components = 4; break;
        default: return LTKIT_ERROR_UNSUPPORTED;
    }
    const std::uint64_t bytes =
        std::uint64_t{info.image_width} * static_cast<unsigned>(components) * info.image_height;
    if (bytes == 0 || bytes > maxBytes) return LTKIT_ERROR_IMAGE_TOO_LARGE;
    out->width = static_cast<std::int32_t>(info.image_width);
    out->height = static_cast<std::int32_t>(info.image_height);
    out->components = components;
    out->data.assign(static_cast<std::size_t>(bytes), 0);  // before the jump target: nothing is built after it

    if (setjmp(decoder.trap.jump)) return decoder.trap.status;
    const std::uint64_t samples = std::uint64_t{info.image_width} * info.image_height *
                                  static_cast<unsigned>(info.num_components);
    info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(
        (64u << 20) + 3 * samples, static_cast<std::uint64_t>(0x7FFFFFFF)));
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // The row length comes from the decoder's own fields: no local lives across the jump.
        JSAMPROW row = out->data.data() + std::size_t{info.output_width} *
                                              static_cast<unsigned>(info.output_components) *
                                              info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return LTKIT_ERROR_FILE_CORRUPT;
    }
    return LTKIT_SUCCESS;
}

namespace {

// ---------------------------------------------------------------------------------------
// Writing

constexpr std::size_t kOutputBufferBytes = 1u << 18;

// libjpeg destination that writes to the request's file handle.
struct HandleDestination {
    jpeg_destination_mgr manager;  // first, so libjpeg's pointer is ours
    HANDLE file = nullptr;
    std::vector<JOCTET> buffer;
    ErrorTrap* trap = nullptr;
};

bool WriteAll(HANDLE file, const JOCTET* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

void StartOutput(j_compress_ptr encoder) {
    auto* dest = reinterpret_cast<HandleDestination*>(encoder->dest);
    dest->manager.next_output_byte = dest->buffer.data();
    dest->manager.free_in_buffer = dest->buffer.size();
}

void FailWrite(HandleDestination* dest) {
    dest->trap->status = LTKIT_ERROR_FILE_WRITE;
    std::longjmp(dest->trap->jump, 1);
}

boolean EmptyOutput(j_compress_ptr encoder) {
    auto* dest = reinterpret_cast<HandleDestination*>(encoder->dest);
    if (!WriteAll(dest->file, dest->buffer.data(), dest->buffer.size())) FailWrite(dest);
    StartOutput(encoder);
    return TRUE;
}

void FinishOutput(j_compress_ptr encoder) {
    auto* dest = reinterpret_cast<HandleDestination*>(encoder->dest);
    const std::size_t used = dest->buffer.size() - dest->manager.free_in_buffer;
    if (!WriteAll(dest->file, dest->buffer.data(), used)) FailWrite(dest);
}

struct Encoder {
    jpeg_compress_struct info;
    ErrorTrap trap;
    HandleDestination destination;
    bool created = false;
    Encoder() { std::memset(&info, 0, sizeof info); }
    ~Encoder() {
        if (created) jpeg_destroy_compress(&info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

bool IsGrayRamp(const ImageHeader& header) {
    const int entries = header.paletteSize > 0 ? std::min(header.paletteSize, 256) : 256;
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD& c = header.palette[i];
        if (c.rgbRed != i || c.rgbGreen != i || c.rgbBlue != i) return false;
    }
    return true;
}

// How the rows of a view reach libjpeg: directly, or expanded through the palette.
struct WriteLayout {
    J_COLOR_SPACE inputSpace = JCS_EXT_BGR;
    int components = 3;
    bool expandPalette = false;
};

WriteLayout ChooseWriteLayout(const ImageHeader& header) {
    WriteLayout layout;
    if (header.bitsPerPixel == 8 && IsGrayRamp(header)) {
        layout.inputSpace = JCS_GRAYSCALE;
        layout.components = 1;
    } else if (header.bitsPerPixel == 32) {
        layout.inputSpace = JCS_EXT_BGRX;  // alpha dropped
        layout.components = 4;
    } else if (header.bitsPerPixel <= 8) {
        layout.expandPalette = true;
    }
    return layout;
}

void ExpandPaletteRow(const ImageHeader& header, const std::uint8_t* in, std::uint8_t* out) {
    const int bpp = header.bitsPerPixel;
    const int mask = (1 << bpp) - 1;
    for (std::int32_t x = 0; x < header.width; ++x, out += 3) {
        const std::int64_t bit = std::int64_t(x) * bpp;
        const int index = (in[bit / 8] >> (8 - bpp - bit % 8)) & mask;
        const RGBQUAD& c = header.palette[index];
        out[0] = c.rgbBlue;
        out[1] = c.rgbGreen;
        out[2] = c.rgbRed;
    }
}

int WriteImage(Encoder& encoder, const ImageView& view, const WriteLayout& layout, int quality,
               std::vector<std::uint8_t>& expanded) {
    jpeg_compress_struct& info = encoder.info;
    InstallTrap(encoder.trap, false);
    info.err = &encoder.trap.manager;
    if (setjmp(encoder.trap.jump)) return encoder.trap.status;
    jpeg_create_compress(&info);
    encoder.created = true;
    info.dest = &encoder.destination.manager;

    const ImageHeader& h = view.header;
    info.image_width = static_cast<JDIMENSION>(h.width);
    info.image_height = static_cast<JDIMENSION>(h.height);
    info.input_components = layout.components;
    info.in_color_space = layout.inputSpace;
    jpeg_set_defaults(&info);  // YCbCr with 4:2:0 for colour, gray for gray; JFIF header
    jpeg_set_quality(&info, quality, TRUE);
    if (h.xResolution > 0 && h.yResolution > 0) {
        info.density_unit = 1;
        info.X_density = static_cast<UINT16>(std::min(h.xResolution, 65535));
        info.Y_density = static_cast<UINT16>(std::min(h.yResolution, 65535));
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const auto y = static_cast<std::int32_t>(info.next_scanline);
        JSAMPROW row;
        if (layout.expandPalette) {
            ExpandPaletteRow(h, view.Row(y), expanded.data());
            row = expanded.data();
        } else {
            row = const_cast<JSAMPROW>(view.Row(y));  // libjpeg only reads input rows
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return LTKIT_SUCCESS;
}

int EncodeJpeg(const SaveRequest& request) {
    const ImageView* view = request.image;
    if (!view || !view->bits || !request.file || request.file == INVALID_HANDLE_VALUE)
        return LTKIT_ERROR_INVALID_PARAMETER;
    if (request.formatCode != FORMAT_JPEG) return LTKIT_ERROR_SAVE_FORMAT;
    const ImageHeader& h = view->header;
    const int bpp = h.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return LTKIT_ERROR_BITS_PER_PIXEL;
    if (h.width <= 0 || h.height <= 0) return LTKIT_ERROR_INVALID_PARAMETER;
    if (h.width > JPEG_MAX_DIMENSION || h.height > JPEG_MAX_DIMENSION) return LTKIT_ERROR_IMAGE_TOO_LARGE;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>((std::int64_t(h.width) * bpp + 7) / 8);
    if ((view->stride < 0 ? -view->stride : view->stride) < rowBytes) return LTKIT_ERROR_INVALID_PARAMETER;
    const int quality = JpegQualityFromFactor(request.qualityFactor);
    if (quality == 0) return LTKIT_ERROR_INVALID_PARAMETER;

    const WriteLayout layout = ChooseWriteLayout(h);
    std::vector<std::uint8_t> expanded;
    if (layout.expandPalette) expanded.resize(std::size_t(h.width) * 3);
    Encoder encoder;
    encoder.destination.file = request.file;
    encoder.destination.buffer.resize(kOutputBufferBytes);
    encoder.destination.trap = &encoder.trap;
    encoder.destination.manager.init_destination = StartOutput;
    encoder.destination.manager.empty_output_buffer = EmptyOutput;
    encoder.destination.manager.term_destination = FinishOutput;
    return WriteImage(encoder, *view, layout, quality, expanded);
}

constexpr int kJpegWrites[] = {FORMAT_JPEG, FORMAT_NONE};

}  // namespace

extern const Codec kJpegCodec;
const Codec kJpegCodec = {"JPEG", SniffJpeg, DescribeJpeg, DecodeJpeg, EncodeJpeg, kJpegWrites};

}  // namespace ltkit
