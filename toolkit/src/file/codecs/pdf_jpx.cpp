// JPEG 2000 data of a PDF image (a JP2 file or a bare codestream) through OpenJPEG, read
// from memory. Messages go to handlers that only note errors. Every component is scaled to
// 8 bits; components of another size than the image (subsampled chroma) are refused, and so
// is a codestream of another size than the PDF image, from its header.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "file/codecs/pdf_samples.h"
#include "ltkit.h"

namespace ltkit {
namespace {

// The position stays between 0 and data.size: Read, Skip and Seek all keep it there, so the
// remaining byte count is never negative.
struct MemoryReader {
    ByteSpan data;
    OPJ_OFF_T position = 0;
};

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T bytes, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    const auto size = static_cast<OPJ_OFF_T>(r->data.size);
    // OpenJPEG takes -1, not 0, as the end of the data. A request that runs past the end gets a
    // short count first: with 100 bytes, at position 90, asking for 64 returns 10, and the next
    // call returns -1.
    if (r->position >= size) return static_cast<OPJ_SIZE_T>(-1);
    const auto n = static_cast<OPJ_SIZE_T>(std::min<OPJ_OFF_T>(static_cast<OPJ_OFF_T>(bytes), size - r->position));
    std::memcpy(buffer, r->data.data + r->position, n);
    r->position += static_cast<OPJ_OFF_T>(n);
    return n;
}

OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    const auto size = static_cast<OPJ_OFF_T>(r->data.size);
    const OPJ_OFF_T target = std::clamp<OPJ_OFF_T>(r->position + bytes, 0, size);
    const OPJ_OFF_T moved = target - r->position;
    r->position = target;
    return moved;
}

OPJ_BOOL Seek(OPJ_OFF_T position, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    // A position equal to the size is allowed and makes the next Read report the end. A refused
    // seek leaves the position as it was.
    if (position < 0 || position > static_cast<OPJ_OFF_T>(r->data.size)) return OPJ_FALSE;
    r->position = position;
    return OPJ_TRUE;
}

void Ignore(const char*, void*) {}
void NoteError(const char*, void* user) { *static_cast<bool*>(user) = true; }

struct CodecCloser {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamCloser {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageCloser {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// OpenJPEG keeps raw pointers to memory and failed, so the object must stay in place while the
// codec and stream live; OpenJpx therefore fills the caller's object. Members are destroyed in
// reverse order, so both outlive the handles that point at them.
struct JpxReader {
    MemoryReader memory;
    bool failed = false;
    std::unique_ptr<opj_codec_t, CodecCloser> codec;
    std::unique_ptr<opj_stream_t, StreamCloser> stream;
    std::unique_ptr<opj_image_t, ImageCloser> image;
};

// A JP2 file starts with its signature box, a codestream with SOC and SIZ.
int OpenJpx(ByteSpan data, JpxReader& r) {
    static const std::uint8_t kJp2[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
    OPJ_CODEC_FORMAT format;
    if (data.size >= 12 && std::memcmp(data.data, kJp2, sizeof kJp2) == 0) format = OPJ_CODEC_JP2;
    else if (data.size >= 4 && data.data[0] == 0xFF && data.data[1] == 0x4F) format = OPJ_CODEC_J2K;
    else return LTKIT_ERROR_FILE_CORRUPT;
    r.memory.data = data;
    r.codec.reset(opj_create_decompress(format));
    // OPJ_TRUE makes this an input stream; its buffer holds 65536 bytes.
    r.stream.reset(opj_stream_create(1 << 16, OPJ_TRUE));
    if (!r.codec || !r.stream) return LTKIT_ERROR_NO_MEMORY;
    opj_set_info_handler(r.codec.get(), Ignore, nullptr);
    opj_set_warning_handler(r.codec.get(), Ignore, nullptr);
    opj_set_error_handler(r.codec.get(), NoteError, &r.failed);
    // No free function is given, because the reader belongs to JpxReader and not to the stream.
    opj_stream_set_user_data(r.stream.get(), &r.memory, nullptr);
    opj_stream_set_user_data_length(r.stream.get(), data.size);
    opj_stream_set_read_function(r.stream.get(), Read);
    opj_stream_set_skip_function(r.stream.get(), Skip);
    opj_stream_set_seek_function(r.stream.get(), Seek);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(r.codec.get(), &parameters)) return LTKIT_ERROR_FILE_CORRUPT;
    opj_image_t* image = nullptr;
    if (!opj_read_header(r.stream.get(), r.codec.get(), &image)) {
        opj_image_destroy(image);
        return LTKIT_ERROR_FILE_CORRUPT;
    }
    // Ownership is taken before the component check, so a header without components is still
    // released on return.
    r.image.reset(image);
    if (image == nullptr || image->numcomps == 0) return LTKIT_ERROR_FILE_CORRUPT;
    return LTKIT_SUCCESS;
}

}  // namespace

// Stops after the header, so no samples are decoded. On failure *components is left untouched.
int ReadJpxComponents(ByteSpan data, int* components) {
    JpxReader r;
    const int status = OpenJpx(data, r);
    if (status != LTKIT_SUCCESS) return status;
    *components = static_cast<int>(r.image->numcomps);
    return LTKIT_SUCCESS;
}

int DecodeJpxSamples(ByteSpan data, std::int32_t declaredWidth, std::int32_t declaredHeight,
                     PdfSamples* out) {
    JpxReader r;
    int status = OpenJpx(data, r);
    if (status != LTKIT_SUCCESS) return status;
    opj_image_t* image = r.image.get();
    const std::uint64_t width = image->x1 - image->x0;
    const std::uint64_t height = image->y1 - image->y0;
    const std::uint64_t components = image->numcomps;
    if (width != std::uint64_t(declaredWidth) || height != std::uint64_t(declaredHeight))
        return LTKIT_ERROR_FILE_CORRUPT;
    if (width == 0 || height == 0 || components > 4) return LTKIT_ERROR_UNSUPPORTED;
    if (width > LTKIT_MAX_DIMENSION || height > LTKIT_MAX_DIMENSION ||
        width * height * components > kPdfMaxDecodedBytes / 2)
        return LTKIT_ERROR_IMAGE_TOO_LARGE;
    if (!opj_decode(r.codec.get(), r.stream.get(), image) || !opj_end_decompress(r.codec.get(), r.stream.get()) ||
        r.failed)
        return LTKIT_ERROR_FILE_CORRUPT;
    for (std::uint32_t c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (comp.data == nullptr || comp.w != width || comp.h != height || comp.prec == 0 || comp.prec > 31)
            return LTKIT_ERROR_UNSUPPORTED;
    }
    out->width = static_cast<std::int32_t>(width);
    out->height = static_cast<std::int32_t>(height);
    out->components = static_cast<int>(components);
    out->bitsPerComponent = 8;
    // Within the decoded-bytes limit, so the counts fit in size_t on 32-bit targets too.
    const auto pixels = static_cast<std::size_t>(width * height);
    const auto stride = static_cast<std::size_t>(components);
    out->data.resize(pixels * stride);
    for (std::uint32_t c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        const std::int64_t offset = comp.sgnd ? (std::int64_t{1} << (comp.prec - 1)) : 0;
        const std::int64_t maximum = (std::int64_t{1} << comp.prec) - 1;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::int64_t v = std::clamp<std::int64_t>(comp.data[i] + offset, 0, maximum);
            out->data[i * stride + c] = static_cast<std::uint8_t>((v * 255 + maximum / 2) / maximum);
        }
    }
    return LTKIT_SUCCESS;
}

}  // namespace ltkit
