// BMP codec on zqdib: BMP files of 1, 4, 8, 16, 24 and 32 bits (RLE4, RLE8, bit fields,
// top-down rows, the old core header) are read; 1, 4, 8, 24 and 32 bits are written.
#include "ltkit/status.h"

#include <cstring>
#include <vector>

#include "file/codec.h"
#include "file/file_io.h"
#include "ltkit/formats.h"
#include "zqdib/reader.h"
#include "zqdib/writer.h"

namespace ltkit {
namespace {

// The switch has no default, so a value without a case falls through to the general failure at the
// end.
int StatusOf(zqdib::Status s) {
    switch (s) {
    case zqdib::Status::Ok: return LTKIT_SUCCESS;
    case zqdib::Status::Truncated:
    case zqdib::Status::Corrupt: return LTKIT_ERROR_FILE_CORRUPT;
    case zqdib::Status::Unsupported: return LTKIT_ERROR_UNSUPPORTED;
    case zqdib::Status::TooLarge: return LTKIT_ERROR_IMAGE_TOO_LARGE;
    case zqdib::Status::WriteFailed: return LTKIT_ERROR_FILE_WRITE;
    case zqdib::Status::BadArgument: return LTKIT_ERROR_BITS_PER_PIXEL;
    }
    return LTKIT_FAILURE;
}

bool SniffBmp(const std::uint8_t* head, std::size_t size) {
    if (size < 2 || head[0] != 'B' || head[1] != 'M') return false;
    // With 2 to 17 bytes the header size field at offset 14 is incomplete, so the two letters
    // alone decide, and parsing later judges the rest.
    if (size < 18) return true;
    // Little-endian: bytes 28 00 00 00 (hex) give 40. The top byte is widened to unsigned first,
    // because shifting it by 24 as an int could reach the sign bit.
    const std::uint32_t headerSize = head[14] | (head[15] << 8) | (head[16] << 16) | (static_cast<std::uint32_t>(head[17]) << 24);
    return headerSize == 12 || (headerSize >= 40 && headerSize <= 124);
}

ImageHeader HeaderOf(const zqdib::DibDescription& d) {
    ImageHeader h;
    h.width = d.width;
    h.height = d.height;
    h.bitsPerPixel = d.bitsPerPixel;
    h.paletteSize = d.paletteSize;
    // Copies all 256 entries whatever paletteSize says, so both arrays must have the same layout
    // and length.
    std::memcpy(h.palette, d.palette, sizeof h.palette);
    h.xResolution = zqdib::PelsPerMeterToDpi(d.xPelsPerMeter);
    h.yResolution = zqdib::PelsPerMeterToDpi(d.yPelsPerMeter);
    return h;
}

int DescribeBmp(ByteSpan file, int page, FileDescription* out) {
    zqdib::DibDescription d;
    const int status = StatusOf(zqdib::ParseBmpFile(file.data, file.size, &d));
    if (status != LTKIT_SUCCESS) return status;
    // Tested after parsing, so a damaged file reports its damage whichever page is asked for.
    if (page != 1) return LTKIT_ERROR_PAGE_NOT_FOUND;
    out->image = HeaderOf(d);
    out->pageCount = 1;
    out->formatCode = FORMAT_BMP;
    out->compression = static_cast<int>(d.compression);
    return LTKIT_SUCCESS;
}

// Lets zqdib write straight into the sink's rows without an intermediate image. It only borrows
// the sink, which must outlive it.
class SinkRows final : public zqdib::RowTarget {
public:
    explicit SinkRows(ImageSink& sink) : sink_(sink) {}
    std::uint8_t* Row(std::int32_t y) override { return sink_.Row(y); }

private:
    ImageSink& sink_;
};

int DecodeBmp(ByteSpan file, int page, ImageSink& sink) {
    zqdib::DibDescription d;
    int status = StatusOf(zqdib::ParseBmpFile(file.data, file.size, &d));
    if (status != LTKIT_SUCCESS) return status;
    if (page != 1) return LTKIT_ERROR_PAGE_NOT_FOUND;
    // Must come before any Row call: Begin checks the size limit and allocates the rows.
    status = sink.Begin(HeaderOf(d));
    if (status != LTKIT_SUCCESS) return status;
    SinkRows rows(sink);
    return StatusOf(zqdib::DecodePixels(d, file.data + d.bitsOffset, d.bitsSize, rows));
}

// Collects the BMP writer's small pieces into large file writes.
class BufferedFileWriter final : public zqdib::ByteWriter {
public:
    explicit BufferedFileWriter(HANDLE file) : file_(file) { buffer_.reserve(kBufferBytes); }
    bool Write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        // Flushing first keeps the bytes in order and the buffer within its reserved 1 MiB. With
        // 1,048,000 bytes held, a piece of 1,000 would pass 1,048,576, so the held bytes go out
        // and the piece starts an empty buffer.
        if (buffer_.size() + size > kBufferBytes && !Flush()) return false;
        // The buffer is empty here, so a piece this large can go directly to the file without
        // overtaking earlier bytes.
        if (size >= kBufferBytes) return WriteAll(file_, p, size);
        buffer_.insert(buffer_.end(), p, p + size);
        return true;
    }
    bool Flush() {
        const bool ok = buffer_.empty() || WriteAll(file_, buffer_.data(), buffer_.size());
        // Clears after a failed write too, so those bytes are not tried again; the capacity stays
        // for reuse.
        buffer_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kBufferBytes = 1u << 20;
    HANDLE file_;
    std::vector<std::uint8_t> buffer_;
};

int EncodeBmp(const SaveRequest& request) {
    if (request.image == nullptr || request.file == nullptr || request.file == INVALID_HANDLE_VALUE)
        return LTKIT_ERROR_INVALID_PARAMETER;
    if (request.formatCode != FORMAT_BMP) return LTKIT_ERROR_SAVE_FORMAT;
    const ImageView& v = *request.image;
    zqdib::DibView view;
    view.width = v.header.width;
    view.height = v.header.height;
    view.bitsPerPixel = v.header.bitsPerPixel;
    view.palette = v.header.palette;
    view.paletteSize = v.header.paletteSize;
    view.bits = v.bits;
    view.stride = v.stride;
    view.xPelsPerMeter = zqdib::DpiToPelsPerMeter(v.header.xResolution);
    view.yPelsPerMeter = zqdib::DpiToPelsPerMeter(v.header.yResolution);
    BufferedFileWriter writer(request.file);
    const int status = StatusOf(zqdib::WriteBmpFile(view, writer));
    if (status != LTKIT_SUCCESS) return status;
    // The tail of the file, or all of a small one, is still in the buffer, and no destructor
    // writes it out. A disk error may first show here.
    return writer.Flush() ? LTKIT_SUCCESS : LTKIT_ERROR_FILE_WRITE;
}

// FindCodecForFormat walks this list until FORMAT_NONE, so that entry must stay last.
constexpr int kBmpWrites[] = {FORMAT_BMP, FORMAT_NONE};

}  // namespace

// A const object at namespace scope has internal linkage by default; this prior declaration makes
// it visible to the codec table.
extern const Codec kBmpCodec;
const Codec kBmpCodec = {"BMP", SniffBmp, DescribeBmp, DecodeBmp, EncodeBmp, kBmpWrites};

}  // namespace ltkit
