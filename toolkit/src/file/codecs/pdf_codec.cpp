// PDF codec (read only) on qpdf: a page's image is the largest image XObject the page
// draws, as a scanner put it there; nothing is rendered. Its stream is decoded by the
// library for its filter (DCT through the JPEG codec, CCITT through libtiff, JBIG2 through
// jbig2dec, JPEG 2000 through OpenJPEG, general filters by qpdf) into samples, which
// become DIB rows through the image's colour space and /Decode array. The depth follows
// the toolkit's rules for the same image in a file of its own: bilevel and gray images
// keep a palette depth (1, 4 or 8 bits), indexed images their palette, colour images are
// 24-bit. An image with a soft mask (/SMask) is laid over white by its alpha, as the
// toolkit does wherever alpha goes: gray images then at 8 bits, the others at 24. Every
// qpdf exception ends here as a status.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "file/codec.h"
#include "file/codecs/jpeg_codec.h"
#include "file/codecs/pdf_document.h"
#include "file/codecs/pdf_document_cache.h"
#include "file/codecs/pdf_samples.h"
#include "ltkit.h"
#include "zqdib/dib.h"

namespace ltkit {

int DecodeDctSamples(ByteSpan data, std::int32_t width, std::int32_t height, PdfSamples* out) {
    JpegSamples samples;
    const int status = DecodeJpegSamples(data, width, height, kPdfMaxDecodedBytes, &samples);
    if (status != LTKIT_SUCCESS) return status;
    out->width = samples.width;
    out->height = samples.height;
    out->components = samples.components;
    out->bitsPerComponent = 8;
    out->data = std::move(samples.data);
    return LTKIT_SUCCESS;
}

namespace {

// --- what a page's image becomes --------------------------------------------------------

int OutputDepth(const PdfPageImage& image) {
    if (image.color.kind == PdfColorKind::Rgb || image.color.kind == PdfColorKind::Cmyk) return 24;
    const int bits = image.bitsPerComponent;
    return bits == 1 ? 1 : bits <= 4 ? 4 : 8;
}

// Component c of a sample value v (0 .. 2^bits - 1) through /Decode, as 0 .. 1.
double Decoded(const PdfPageImage& image, int c, std::uint32_t v, double maxValue, double dmin, double dmax) {
    (void)image;
    (void)c;
    return dmin + v * (dmax - dmin) / maxValue;
}

void DecodeRange(const PdfPageImage& image, int c, double* dmin, double* dmax) {
    *dmin = 0;
    *dmax = image.color.kind == PdfColorKind::Indexed ? (1 << image.bitsPerComponent) - 1 : 1;
    if (image.imageMask) {
        *dmin = 0;
        *dmax = 1;
    }
    if (image.decode.size() >= std::size_t(2 * c + 2)) {
        *dmin = image.decode[std::size_t(2 * c)];
        *dmax = image.decode[std::size_t(2 * c + 1)];
    }
}

std::uint8_t ToByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0));
}

RGBQUAD ColorOf(PdfColorKind kind, const double* c) {
    switch (kind) {
        case PdfColorKind::Gray: {
            const BYTE g = ToByte(c[0]);
            return RGBQUAD{g, g, g, 0};
        }
        case PdfColorKind::Rgb: return RGBQUAD{ToByte(c[2]), ToByte(c[1]), ToByte(c[0]), 0};
        case PdfColorKind::Cmyk: {
            const double k = 1 - std::clamp(c[3], 0.0, 1.0);
            return RGBQUAD{ToByte((1 - c[2]) * k), ToByte((1 - c[1]) * k), ToByte((1 - c[0]) * k), 0};
        }
        default: return RGBQUAD{0, 0, 0, 0};
    }
}

// The palette of a palette-depth image: entry s is the colour of raw sample s.
void BuildPalette(const PdfPageImage& image, ImageHeader* header) {
    const int bits = image.bitsPerComponent;
    const int samples = 1 << std::min(bits, 8);
    header->paletteSize = bits > 8 ? 256 : samples;
    double dmin, dmax;
    DecodeRange(image, 0, &dmin, &dmax);
    for (int s = 0; s < header->paletteSize; ++s) {
        if (bits > 8) {  // 16-bit gray is delivered as its 8-bit level
            const auto g = static_cast<BYTE>(s);
            header->palette[s] = RGBQUAD{g, g, g, 0};
            continue;
        }
        const double v = Decoded(image, 0, static_cast<std::uint32_t>(s), samples - 1, dmin, dmax);
        if (image.imageMask) {
            // Painted samples (decoded 0) are black; the rest is the white page.
            const BYTE g = v < 0.5 ? 0 : 255;
            header->palette[s] = RGBQUAD{g, g, g, 0};
        } else if (image.color.kind == PdfColorKind::Indexed) {
            const int index = std::clamp(static_cast<int>(std::lround(v)), 0, image.color.highestIndex);
            double c[4] = {0, 0, 0, 0};
            for (int i = 0; i < image.color.baseComponents; ++i)
                c[i] = image.color.lookup[std::size_t(index * image.color.baseComponents + i)] / 255.0;
            header->palette[s] = ColorOf(image.color.base, c);
        } else {
            const double c[1] = {v};
            header->palette[s] = ColorOf(PdfColorKind::Gray, c);
        }
    }
}

bool PaletteIsGray(const ImageHeader& header) {
    for (int i = 0; i < header.paletteSize; ++i) {
        const RGBQUAD& q = header.palette[i];
        if (q.rgbRed != q.rgbGreen || q.rgbGreen != q.rgbBlue) return false;
    }
    return true;
}

// An image with a soft mask is delivered laid over white, which takes levels its palette
// does not hold: gray images become 8-bit gray, the others 24-bit colour.
ImageHeader MaskedHeader(const ImageHeader& plain) {
    ImageHeader header = plain;
    if (plain.bitsPerPixel == 24) return header;
    if (PaletteIsGray(plain)) {
        header.bitsPerPixel = 8;
        header.paletteSize = 256;
        for (int s = 0; s < 256; ++s) header.palette[s] = RGBQUAD{BYTE(s), BYTE(s), BYTE(s), 0};
    } else {
        header.bitsPerPixel = 24;
        header.paletteSize = 0;
    }
    return header;
}

// The depth delivered: the image's own (`plain`), or with its soft mask the masked one.
int HeaderOf(const PdfPageImage& image, ImageHeader* header, ImageHeader* plain = nullptr) {
    *header = ImageHeader{};
    header->width = image.width;
    header->height = image.height;
    header->bitsPerPixel = OutputDepth(image);
    header->xResolution = image.xResolution;
    header->yResolution = image.yResolution;
    if (header->bitsPerPixel <= 8) BuildPalette(image, header);
    if (plain != nullptr) *plain = *header;
    if (image.hasSoftMask) *header = MaskedHeader(*header);
    if (image.width > LTKIT_MAX_DIMENSION || image.height > LTKIT_MAX_DIMENSION) return LTKIT_ERROR_IMAGE_TOO_LARGE;
    const std::uint64_t dib = zqdib::PackedDibSize(image.width, image.height, header->bitsPerPixel, header->paletteSize);
    if (dib == 0 || dib > LTKIT_MAX_DIB_BYTES) return LTKIT_ERROR_IMAGE_TOO_LARGE;
    return LTKIT_SUCCESS;
}

// JPEG 2000 without /ColorSpace: the codestream's component count decides.
void ColorFromComponents(int components, PdfPageImage* image) {
    image->color = PdfColorSpace{};
    if (components >= 4) image->color.kind = PdfColorKind::Cmyk, image->color.components = 4;
    else if (components == 3) image->color.kind = PdfColorKind::Rgb, image->color.components = 3;
    else image->color.kind = PdfColorKind::Gray, image->color.components = 1;
    image->colorSpaceGiven = true;
}

// --- samples into rows ------------------------------------------------------------------

std::uint32_t SampleAt(const std::uint8_t* row, std::size_t index, int bits) {
    switch (bits) {
        case 1: return (row[index >> 3] >> (7 - (index & 7))) & 1u;
        case 2: return (row[index >> 2] >> (6 - 2 * (index & 3))) & 3u;
        case 4: return (row[index >> 1] >> (4 - 4 * (index & 1))) & 15u;
        case 8: return row[index];
        default: return (std::uint32_t{row[2 * index]} << 8) | row[2 * index + 1];
    }
}

int WriteRows(const PdfPageImage& image, const PdfSamples& samples, const ImageHeader& header, ImageSink& sink) {
    const int status = sink.Begin(header);
    if (status != LTKIT_SUCCESS) return status;
    const std::size_t rowBytes = samples.RowBytes();
    const int bits = samples.bitsPerComponent;
    const int components = samples.components;
    const std::int32_t width = samples.width;

    // Per component, the 8-bit result of every sample value (16-bit values use their top byte
    // after /Decode is applied to the full value, computed on the fly).
    const double maxValue = double((std::uint32_t{1} << bits) - 1);
    std::vector<std::uint8_t> table;
    if (header.bitsPerPixel == 24 && bits <= 8) {
        table.resize(std::size_t(components) << bits);
        for (int c = 0; c < components; ++c) {
            double dmin, dmax;
            DecodeRange(image, c, &dmin, &dmax);
            for (std::uint32_t v = 0; v < (1u << bits); ++v)
                table[(std::size_t(c) << bits) + v] = ToByte(Decoded(image, c, v, maxValue, dmin, dmax));
        }
    }
    double dmin16[4] = {0, 0, 0, 0}, dmax16[4] = {1, 1, 1, 1};
    for (int c = 0; c < components && c < 4; ++c) DecodeRange(image, c, &dmin16[c], &dmax16[c]);

    for (std::int32_t y = 0; y < samples.height; ++y) {
        const std::uint8_t* in = samples.data.data() + std::size_t(y) * rowBytes;
        std::uint8_t* out = sink.Row(y);
        if (out == nullptr) return LTKIT_FAILURE;
        if (header.bitsPerPixel == 1 || (header.bitsPerPixel == 4 && bits == 4) || (header.bitsPerPixel == 8 && bits == 8)) {
            std::memcpy(out, in, rowBytes);  // palette index = raw sample
        } else if (header.bitsPerPixel == 4) {  // 2-bit samples as nibbles
            for (std::int32_t x = 0; x < width; ++x) {
                const auto v = static_cast<std::uint8_t>(SampleAt(in, std::size_t(x), 2));
                out[x >> 1] = static_cast<std::uint8_t>((x & 1) ? (out[x >> 1] | v) : (v << 4));
            }
        } else if (header.bitsPerPixel == 8) {  // 16-bit gray
            for (std::int32_t x = 0; x < width; ++x)
                out[x] = ToByte(Decoded(image, 0, SampleAt(in, std::size_t(x), 16), maxValue, dmin16[0], dmax16[0]));
        } else {
            double c[4] = {0, 0, 0, 0};
            for (std::int32_t x = 0; x < width; ++x) {
                for (int k = 0; k < components && k < 4; ++k) {
                    const std::uint32_t v = SampleAt(in, std::size_t(x) * components + k, bits);
                    c[k] = bits <= 8 ? table[(std::size_t(k) << bits) + v] / 255.0
                                     : Decoded(image, k, v, maxValue, dmin16[k], dmax16[k]);
                }
                const RGBQUAD q = ColorOf(image.color.kind, c);
                out[3 * x] = q.rgbBlue;
                out[3 * x + 1] = q.rgbGreen;
                out[3 * x + 2] = q.rgbRed;
            }
        }
    }
    return LTKIT_SUCCESS;
}

// --- the codec's operations -------------------------------------------------------------

bool SniffPdf(const std::uint8_t* head, std::size_t size) {
    static const char kSignature[] = "%PDF-";
    if (size < 5) return false;
    for (std::size_t i = 0; i + 5 <= size; ++i)
        if (std::memcmp(head + i, kSignature, 5) == 0) return true;
    return false;
}

// Thrown where a kept document was rebuilt while a call read it: the call is made again.
struct RebuiltMeanwhile {};

// The lock of the document a describe or decode works on: a kept document is used by one
// thread at a time, and let go only around work on data of the call's own (sample
// decoding), with nothing of qpdf's held meanwhile. What was read under it stands only
// when qpdf did not rebuild the document meanwhile, which Release checks.
class DocumentLock {
public:
    DocumentLock(std::unique_lock<std::mutex>* lock, PdfDocument* document)
        : lock_(lock), document_(document) {}
    void Release() {
        if (lock_ == nullptr || !lock_->owns_lock()) return;
        if (document_->Rebuilt()) throw RebuiltMeanwhile{};
        lock_->unlock();
    }
    void Take() {
        if (lock_ != nullptr && !lock_->owns_lock()) lock_->lock();
    }

private:
    std::unique_lock<std::mutex>* lock_;
    PdfDocument* document_;
};

// Runs `body(document, lock)` on the file's document, every exception a status as Guarded
// makes it. A kept document that qpdf rebuilt meanwhile, or that failed in qpdf, is
// forgotten and the call made again on a document parsed for it alone, so that what a
// kept document answers is what a fresh parse of the file answers. The body writes into
// its sink only after the last Release, so a call made again writes there once.
template <typename Body>
int WithDocument(ByteSpan file, Body&& body) {
    std::shared_ptr<SharedPdfDocument> shared;
    int status = Guarded([&] {
        shared = OpenPdfDocument(file);
        return LTKIT_SUCCESS;
    });
    if (status != LTKIT_SUCCESS) return status;
    if (!shared->kept) {
        DocumentLock none(nullptr, nullptr);
        return Guarded([&] { return body(shared->document, none); });
    }
    bool again = false;
    {
        std::unique_lock<std::mutex> held(shared->mutex);
        DocumentLock lock(&held, &shared->document);
        if (!shared->spoiled) {
            try {
                status = body(shared->document, lock);
            } catch (const PdfRefusal& refusal) {
                status = refusal.status;
            } catch (const std::bad_alloc&) {
                status = LTKIT_ERROR_NO_MEMORY;
            } catch (...) {
                again = true;
            }
            lock.Take();
            if (again || shared->document.Rebuilt()) shared->spoiled = true;
            shared->cost = shared->bytes.size() + shared->document.Cost();
        }
        again = shared->spoiled;
    }
    if (!again) return status;
    ForgetPdfDocument(file, shared.get());
    shared.reset();
    return Guarded([&] {
        PdfDocument document;
        document.Open(file);
        DocumentLock none(nullptr, nullptr);
        return body(document, none);
    });
}

// Finds the page's image in the opened document.
int FindImage(PdfDocument& document, int page, int* pageCount, PdfPageImage* image) {
    *pageCount = document.PageCount();
    if (page < 1 || page > *pageCount) return LTKIT_ERROR_PAGE_NOT_FOUND;
    if (!document.FindPageImage(page, image)) return LTKIT_ERROR_UNSUPPORTED;  // nothing rendered, no image
    return LTKIT_SUCCESS;
}

// Lets go of the image's qpdf objects, which may not be touched without the document's lock.
void Detach(PdfPageImage* image) {
    image->stream = QPDFObjectHandle();
    image->softMask = QPDFObjectHandle();
}

int DescribePdf(ByteSpan file, int page, FileDescription* out) {
    if (out == nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    return WithDocument(file, [&](PdfDocument& document, DocumentLock&) -> int {
        *out = FileDescription{};
        out->pageCount = document.PageCount();
        out->formatCode = FORMAT_NONE;
        if (page < 1 || page > out->pageCount) return LTKIT_ERROR_PAGE_NOT_FOUND;
        PdfPageImage image;
        if (!document.FindPageImage(page, &image)) return LTKIT_ERROR_UNSUPPORTED;
        if (!image.colorSpaceGiven) {
            std::vector<std::uint8_t> data;
            document.ReadImageData(image, CodedDataLimit(image, 0), &data, nullptr);
            int components = 0;
            const int status = ReadJpxComponents(ByteSpan{data.data(), data.size()}, &components);
            if (status != LTKIT_SUCCESS) return status;
            ColorFromComponents(components, &image);
        }
        out->compression = static_cast<int>(image.coding);
        return HeaderOf(image, &out->image);
    });
}

// The image's data as its filter decodes it (and JBIG2 globals): the part of decoding that
// reads the document.
struct CodedImage {
    std::uint64_t rawBytes = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> globals;
};

int ReadCoded(PdfDocument& document, const PdfPageImage& image, CodedImage* coded) {
    coded->rawBytes = (std::uint64_t(image.width) * image.color.components * image.bitsPerComponent + 7) / 8 *
                      std::uint64_t(image.height);
    if (coded->rawBytes > kPdfMaxDecodedBytes) return LTKIT_ERROR_IMAGE_TOO_LARGE;
    document.ReadImageData(image, CodedDataLimit(image, coded->rawBytes), &coded->data, &coded->globals);
    return LTKIT_SUCCESS;
}

// The image's samples from its data, its colour space settled (JPEG 2000 may leave it to
// the codestream). Nothing of the document is read.
int DecodeSamples(PdfPageImage& image, CodedImage& coded, PdfSamples* samples) {
    const std::uint64_t rawBytes = coded.rawBytes;
    std::vector<std::uint8_t>& data = coded.data;
    std::vector<std::uint8_t>& globals = coded.globals;
    const ByteSpan span{data.data(), data.size()};

    int status = LTKIT_SUCCESS;
    switch (image.coding) {
        case PdfImageCoding::Raw:
            if (data.size() < rawBytes) return LTKIT_ERROR_FILE_CORRUPT;  // the stream ends early
            samples->width = image.width;
            samples->height = image.height;
            samples->components = image.color.components;
            samples->bitsPerComponent = image.bitsPerComponent;
            samples->data = std::move(data);
            break;
        case PdfImageCoding::Dct: status = DecodeDctSamples(span, image.width, image.height, samples); break;
        case PdfImageCoding::Ccitt:
            status = DecodeCcittSamples(span, image.ccitt, image.width, image.height, samples);
            break;
        case PdfImageCoding::Jbig2:
            status = DecodeJbig2Samples(span, ByteSpan{globals.data(), globals.size()}, image.width,
                                        image.height, samples);
            break;
        case PdfImageCoding::Jpx: status = DecodeJpxSamples(span, image.width, image.height, samples); break;
    }
    if (status != LTKIT_SUCCESS) return status;
    if (!image.colorSpaceGiven) ColorFromComponents(samples->components, &image);
    // A JPEG 2000 image may carry an alpha channel after its colours.
    if (image.coding == PdfImageCoding::Jpx && samples->components > image.color.components) {
        const int keep = image.color.components;
        const std::size_t pixels = std::size_t(samples->width) * samples->height;
        for (std::size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < keep; ++c)
                samples->data[i * keep + c] = samples->data[i * samples->components + c];
        samples->components = keep;
        samples->data.resize(pixels * keep);
    }
    if (samples->width != image.width || samples->height != image.height ||
        samples->components != image.color.components || samples->bitsPerComponent != image.bitsPerComponent)
        return LTKIT_ERROR_FILE_CORRUPT;
    return LTKIT_SUCCESS;
}

// --- a soft mask: the image laid over white ---------------------------------------------

// A soft mask's samples may take twice the image's pixels (16-bit alpha at the image's size),
// and at least this many bytes.
constexpr std::uint64_t kMaxSoftMaskBytesAlways = std::uint64_t{16} << 20;

// The image's rows as a codec delivers them, kept until they are laid over white.
class HeldRows : public ImageSink {
public:
    int Begin(const ImageHeader& header) override {
        header_ = header;
        stride_ = (std::size_t(header.width) * std::size_t(header.bitsPerPixel) + 31) / 32 * 4;
        rows_.assign(stride_ * std::size_t(header.height), 0);
        return LTKIT_SUCCESS;
    }
    std::uint8_t* Row(std::int32_t y) override { return rows_.data() + stride_ * std::size_t(y); }

    RGBQUAD Pixel(std::int32_t x, std::int32_t y) const {
        const std::uint8_t* row = rows_.data() + stride_ * std::size_t(y);
        switch (header_.bitsPerPixel) {
            case 24: return RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
            case 8: return header_.palette[row[x]];
            case 4: return header_.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            default: return header_.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        }
    }

private:
    ImageHeader header_;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> rows_;
};

BYTE OverWhite(BYTE colour, std::uint32_t alpha) {
    return static_cast<BYTE>((colour * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Every pixel of the image over white by its mask's alpha; a mask of another size is
// stretched over the image (nearest sample).
int WriteOverWhite(const HeldRows& image, const ImageHeader& header, const PdfPageImage& mask,
                   const PdfSamples& alpha, ImageSink& sink) {
    const int status = sink.Begin(header);
    if (status != LTKIT_SUCCESS) return status;
    const int bits = alpha.bitsPerComponent;
    const double maxValue = double((std::uint32_t{1} << bits) - 1);
    double dmin, dmax;
    DecodeRange(mask, 0, &dmin, &dmax);
    const std::size_t maskRowBytes = alpha.RowBytes();
    for (std::int32_t y = 0; y < header.height; ++y) {
        std::uint8_t* out = sink.Row(y);
        if (out == nullptr) return LTKIT_FAILURE;
        const auto my = static_cast<std::size_t>(std::uint64_t(y) * std::uint64_t(alpha.height) /
                                                 std::uint64_t(header.height));
        const std::uint8_t* maskRow = alpha.data.data() + my * maskRowBytes;
        for (std::int32_t x = 0; x < header.width; ++x) {
            const auto mx = static_cast<std::size_t>(std::uint64_t(x) * std::uint64_t(alpha.width) /
                                                     std::uint64_t(header.width));
            const std::uint32_t a =
                ToByte(Decoded(mask, 0, SampleAt(maskRow, mx, bits), maxValue, dmin, dmax));
            const RGBQUAD c = image.Pixel(x, y);
            if (header.bitsPerPixel == 8) {
                out[x] = OverWhite(c.rgbBlue, a);
            } else {
                out[3 * x] = OverWhite(c.rgbBlue, a);
                out[3 * x + 1] = OverWhite(c.rgbGreen, a);
                out[3 * x + 2] = OverWhite(c.rgbRed, a);
            }
        }
    }
    return LTKIT_SUCCESS;
}

int DecodePdf(ByteSpan file, int page, ImageSink& sink) {
    return WithDocument(file, [&](PdfDocument& document, DocumentLock& lock) -> int {
        int pageCount = 0;
        PdfPageImage image;
        int status = FindImage(document, page, &pageCount, &image);
        if (status != LTKIT_SUCCESS) return status;
        ImageHeader header;
        ImageHeader plain;
        const bool colorSpaceGiven = image.colorSpaceGiven;
        if (colorSpaceGiven) {
            // Refuse an image past the limits before its data is decoded.
            status = HeaderOf(image, &header, &plain);
            if (status != LTKIT_SUCCESS) return status;
        }
        CodedImage coded;
        status = ReadCoded(document, image, &coded);
        if (status != LTKIT_SUCCESS) return status;
        const bool hasSoftMask = image.hasSoftMask;
        Detach(&image);
        lock.Release();
        PdfSamples samples;
        status = DecodeSamples(image, coded, &samples);
        if (status != LTKIT_SUCCESS) return status;
        coded = CodedImage{};
        if (!colorSpaceGiven) {
            status = HeaderOf(image, &header, &plain);
            if (status != LTKIT_SUCCESS) return status;
        }
        if (!hasSoftMask) return WriteRows(image, samples, plain, sink);

        // The mask is read from the document again, the page's image as it was found.
        lock.Take();
        PdfPageImage found;
        status = FindImage(document, page, &pageCount, &found);
        if (status != LTKIT_SUCCESS) return status;
        PdfPageImage mask;
        document.ReadSoftMask(found, &mask);
        Detach(&found);
        // A mask is no larger than its image needs (or a small image's few MiB): its size is
        // not the delivered one, so a large mask on a small image would cost what it says.
        const std::uint64_t maskBytes =
            (std::uint64_t(mask.width) * std::uint64_t(mask.bitsPerComponent) + 7) / 8 *
            std::uint64_t(mask.height);
        const std::uint64_t imageBytes = std::uint64_t(image.width) * std::uint64_t(image.height) * 2;
        if (maskBytes > std::max(imageBytes, kMaxSoftMaskBytesAlways)) return LTKIT_ERROR_IMAGE_TOO_LARGE;
        CodedImage codedMask;
        status = ReadCoded(document, mask, &codedMask);
        if (status != LTKIT_SUCCESS) return status;
        Detach(&mask);
        lock.Release();
        PdfSamples alpha;
        status = DecodeSamples(mask, codedMask, &alpha);
        if (status != LTKIT_SUCCESS) return status;
        if (alpha.components != 1) return LTKIT_ERROR_FILE_CORRUPT;
        HeldRows rows;
        status = WriteRows(image, samples, plain, rows);
        if (status != LTKIT_SUCCESS) return status;
        samples = PdfSamples{};  // the rows hold the image now
        return WriteOverWhite(rows, header, mask, alpha, sink);
    });
}

}  // namespace

extern const Codec kPdfCodec;
const Codec kPdfCodec = {"PDF", SniffPdf, DescribePdf, DecodePdf, nullptr, nullptr};

}  // namespace ltkit
