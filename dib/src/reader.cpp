// Parsing of BMP files and DIB headers: every declared size and offset is checked against
// the data and the size limit before the caller allocates anything.
#include <cstring>

#include "bytes.h"
#include "zqdib/reader.h"

namespace zqdib {
namespace {

using detail::ReadI32;
using detail::ReadU16;
using detail::ReadU32;

// Turns header bytes into a DibDescription that says where the pixels lie and how they are coded,
// without reading the pixels themselves. The three public parsers share one header routine and
// differ in what surrounds it: a file header in front, pixels right behind, or pixels held
// elsewhere. PlacePixels has to run after that routine, because it compares the expected pixel
// size with the bytes left. The caller's struct is assigned only on success, so a failed parse
// leaves it as it was. WritePackedDibHeader goes the other way and emits a plain header for
// decoded pixels.
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kLargestHeaderSize = 124;  // BITMAPV5HEADER
constexpr std::uint32_t kAlphaBitfields = 6;       // BI_ALPHABITFIELDS
constexpr std::uint32_t kEmbeddedJpeg = 4;         // BI_JPEG
constexpr std::uint32_t kEmbeddedPng = 5;          // BI_PNG

bool ValidMask(std::uint32_t mask) {
    // Zero stands for an absent channel. It has to leave here, since the shift loop would never
    // end on it.
    if (mask == 0) return true;
    // One contiguous run of ones.
    while ((mask & 1u) == 0) mask >>= 1;
    // A single run shifted down is all ones, so adding one shares no bit with it: 0x07E0 becomes
    // 0x3F, and 0x3F & 0x40 is 0. 0xF0F0 becomes 0xF0F, and 0xF0F & 0xF10 leaves 0xF00.
    return (mask & (mask + 1)) == 0;
}

// Parses the header, masks and colour table at data[0, size); *headerEnd receives the
// offset just past them. bitsSize is the uncompressed pixel size, or biSizeImage for RLE.
Status ParseHeaderAndColours(const std::uint8_t* data, std::size_t size, DibDescription* out,
                             std::size_t* headerEnd) {
    // Only the size field is needed to choose a layout; each branch then checks the length of its
    // own header.
    if (size < 4) return Status::Truncated;
    const std::uint32_t headerSize = ReadU32(data);
    DibDescription d;
    std::uint32_t clrUsed = 0;
    std::uint32_t sizeImage = 0;
    std::size_t pos = 0;
    int colourBytes = 4;
    if (headerSize == kCoreHeaderSize) {
        if (size < kCoreHeaderSize) return Status::Truncated;
        d.coreHeader = true;
        d.width = ReadU16(data + 4);
        d.height = ReadU16(data + 6);
        d.sourceBitsPerPixel = ReadU16(data + 10);
        if (d.sourceBitsPerPixel != 1 && d.sourceBitsPerPixel != 4 && d.sourceBitsPerPixel != 8 &&
            d.sourceBitsPerPixel != 24)
            return Status::Corrupt;
        colourBytes = 3;
        pos = kCoreHeaderSize;
    } else if (headerSize >= kInfoHeaderSize && headerSize <= kLargestHeaderSize) {
        // A header here has at least 40 bytes, so this one check covers all the fixed fields read
        // below.
        if (size < headerSize) return Status::Truncated;
        d.width = ReadI32(data + 4);
        const std::int32_t rawHeight = ReadI32(data + 8);
        d.sourceBitsPerPixel = ReadU16(data + 14);
        d.compression = ReadU32(data + 16);
        sizeImage = ReadU32(data + 20);
        d.xPelsPerMeter = ReadI32(data + 24);
        d.yPelsPerMeter = ReadI32(data + 28);
        clrUsed = ReadU32(data + 32);
        // The magnitude of INT32_MIN does not fit in 32 bits, so it is refused before the negation
        // below could overflow.
        if (rawHeight == INT32_MIN) return Status::Corrupt;
        d.topDown = rawHeight < 0;
        d.height = rawHeight < 0 ? -rawHeight : rawHeight;
        pos = headerSize;
        // Tested before the depth, so an embedded stream is Unsupported whatever bit count it
        // declares.
        if (d.compression == kEmbeddedJpeg || d.compression == kEmbeddedPng) return Status::Unsupported;
        switch (d.sourceBitsPerPixel) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        case 0: return Status::Unsupported;
        default: return Status::Corrupt;
        }
        const bool bitfields = d.compression == BI_BITFIELDS || d.compression == kAlphaBitfields;
        if (d.compression == BI_RLE8 && d.sourceBitsPerPixel != 8) return Status::Corrupt;
        if (d.compression == BI_RLE4 && d.sourceBitsPerPixel != 4) return Status::Corrupt;
        if (bitfields && d.sourceBitsPerPixel != 16 && d.sourceBitsPerPixel != 32) return Status::Corrupt;
        if (d.compression > kAlphaBitfields) return Status::Unsupported;
        if ((d.compression == BI_RLE8 || d.compression == BI_RLE4) && d.topDown) return Status::Corrupt;
        if (bitfields) {
            const std::size_t maskCount = d.compression == kAlphaBitfields ? 4 : 3;
            // Masks sit inside headers of 52 bytes and more, after a 40-byte header otherwise.
            const std::uint8_t* masks = data + kInfoHeaderSize;
            // Masks behind a 40-byte header count towards pos, so the colour table is looked for
            // after them, at 52 or 56. Larger headers already include them in headerSize; one too
            // short to hold them all, such as 48 bytes, is Corrupt.
            if (headerSize == kInfoHeaderSize) {
                if (size < pos + 4 * maskCount) return Status::Truncated;
                pos += 4 * maskCount;
            } else if (headerSize < kInfoHeaderSize + 4 * maskCount) {
                return Status::Corrupt;
            }
            d.redMask = ReadU32(masks);
            d.greenMask = ReadU32(masks + 4);
            d.blueMask = ReadU32(masks + 8);
            // From 56 bytes up the header has room for a fourth mask, so it is read even when the
            // compression names only three.
            if (maskCount == 4 || headerSize >= kInfoHeaderSize + 16) d.alphaMask = ReadU32(masks + 12);
            // A 16-bit pixel has no upper half, so mask bits there are dropped before the masks
            // are validated.
            if (d.sourceBitsPerPixel == 16) {
                d.redMask &= 0xFFFFu; d.greenMask &= 0xFFFFu; d.blueMask &= 0xFFFFu; d.alphaMask &= 0xFFFFu;
            }
            if (!ValidMask(d.redMask) || !ValidMask(d.greenMask) || !ValidMask(d.blueMask) ||
                !ValidMask(d.alphaMask))
                return Status::Corrupt;
        } else if (d.sourceBitsPerPixel == 16) {
            // Without bit fields, 16-bit pixels are five bits per channel with the top bit unused.
            d.redMask = 0x7C00; d.greenMask = 0x03E0; d.blueMask = 0x001F;
        } else if (d.sourceBitsPerPixel == 32 && headerSize >= kInfoHeaderSize + 16) {
            // A version 4 or 5 header states the alpha mask even for BI_RGB pixels, which
            // are B, G, R and a fourth byte; a mask outside that byte is not taken.
            const std::uint32_t alphaMask = ReadU32(data + kInfoHeaderSize + 12);
            if (alphaMask != 0 && ValidMask(alphaMask) && (alphaMask & 0x00FFFFFFu) == 0) {
                d.alphaMask = alphaMask;
                d.redMask = 0x00FF0000u; d.greenMask = 0x0000FF00u; d.blueMask = 0x000000FFu;
            }
        }
        d.headerSize = headerSize;
    } else {
        return headerSize < kInfoHeaderSize ? Status::Corrupt : Status::Unsupported;
    }
    if (d.width <= 0 || d.height <= 0) return Status::Corrupt;

    // Colour table: up to 256 entries used; a larger count is skipped past but not kept.
    std::uint64_t tableEntries = 0;
    if (d.sourceBitsPerPixel <= 8) {
        const std::uint32_t full = 1u << d.sourceBitsPerPixel;
        // A count of 0 means the full table, for example 16 entries at 4 bits.
        tableEntries = clrUsed == 0 ? full : clrUsed;
        // The cap keeps the table at 262144 bytes or less, so the later size arithmetic stays
        // small.
        if (tableEntries > 256 * 256) return Status::Corrupt;
        // Clamping keeps the copy loop inside 256 entries. A 4-bit image declaring 20 colours
        // keeps 16, while pos still moves past all 80 bytes.
        d.paletteSize = static_cast<int>(tableEntries < full ? tableEntries : full);
    } else {
        tableEntries = clrUsed;  // an optional table for palette-less depths
        if (tableEntries > 256 * 256) return Status::Corrupt;
    }
    switch (d.sourceBitsPerPixel) {
    // bitsPerPixel is the decoded depth: 16-bit pixels widen to 24 bits, or to 32 when there is
    // alpha to keep.
    case 16: d.bitsPerPixel = d.alphaMask ? 32 : 24; break;
    case 24: d.bitsPerPixel = 24; break;
    case 32: d.bitsPerPixel = 32; break;
    default: d.bitsPerPixel = d.sourceBitsPerPixel; break;
    }
    // The limit is applied to the decoded depth, which is never below the source depth. Passing it
    // therefore also bounds the source size computed further down.
    const Status sized = CheckImageSize(d.width, d.height, d.bitsPerPixel, d.paletteSize);
    if (sized != Status::Ok) return sized;

    const std::uint64_t tableBytes = tableEntries * static_cast<std::uint64_t>(colourBytes);
    if (size < pos + tableBytes) return Status::Truncated;
    for (int i = 0; i < d.paletteSize; ++i) {
        const std::uint8_t* c = data + pos + static_cast<std::size_t>(i) * colourBytes;
        // Core tables have only three bytes per colour, so the fourth is set to 0 for both layouts
        // rather than read.
        d.palette[i] = RGBQUAD{c[0], c[1], c[2], 0};
    }
    pos += static_cast<std::size_t>(tableBytes);


    // The pixel bytes an uncompressed image needs; RLE data is as long as it says.
    if (d.compression == BI_RLE8 || d.compression == BI_RLE4) {
        // This may still be 0. PlacePixels then falls back to the bytes available, while
        // ParseDibHeader refuses it.
        d.bitsSize = sizeImage;
    } else {
        // The source depth counts here, not the decoded one: a row of four 16-bit pixels takes 8
        // stored bytes but 12 once decoded to 24 bits.
        d.bitsSize = static_cast<std::size_t>(RowStride(d.width, d.sourceBitsPerPixel) *
                                              static_cast<std::uint64_t>(d.height));
    }
    *out = d;
    *headerEnd = pos;
    return Status::Ok;
}

// Takes the pixel data from `offset` to the end of the block, checking it is all there.
Status PlacePixels(std::size_t offset, std::size_t size, DibDescription* d) {
    // Has to come before the subtraction, which would wrap to a huge value for an offset past the
    // end.
    if (offset > size) return Status::Truncated;
    const std::size_t available = size - offset;
    const bool rle = d->compression == BI_RLE8 || d->compression == BI_RLE4;
    if (rle) {
        // biSizeImage may be 0 or too large in RLE files; the stream's own end codes rule.
        d->bitsSize = (d->bitsSize == 0 || d->bitsSize > available) ? available : d->bitsSize;
        if (d->bitsSize == 0) return Status::Truncated;
    } else if (available < d->bitsSize) {
        return Status::Truncated;
    }
    d->bitsOffset = offset;
    return Status::Ok;
}

}  // namespace

Status ParseDibHeader(const std::uint8_t* header, std::size_t size, DibDescription* out) {
    if (header == nullptr || out == nullptr) return Status::BadArgument;
    std::size_t end = 0;
    DibDescription d;
    const Status s = ParseHeaderAndColours(header, size, &d, &end);
    if (s != Status::Ok) return s;
    // With the header alone there is no block length to fall back on, so RLE data of undeclared
    // size cannot be accepted.
    if ((d.compression == BI_RLE8 || d.compression == BI_RLE4) && d.bitsSize == 0) return Status::Corrupt;
    // The pixels are in a separate block, so their offset counts from its start.
    d.bitsOffset = 0;
    *out = d;
    return Status::Ok;
}

Status ParsePackedDib(const std::uint8_t* data, std::size_t size, DibDescription* out) {
    // A null pointer with size 0 is let through; the header routine reports it as Truncated before
    // reading anything.
    if (out == nullptr || (data == nullptr && size != 0)) return Status::BadArgument;
    std::size_t end = 0;
    DibDescription d;
    Status s = ParseHeaderAndColours(data, size, &d, &end);
    if (s != Status::Ok) return s;
    s = PlacePixels(end, size, &d);
    if (s != Status::Ok) return s;
    *out = d;
    return Status::Ok;
}

Status ParseBmpFile(const std::uint8_t* data, std::size_t size, DibDescription* out) {
    if (out == nullptr || (data == nullptr && size != 0)) return Status::BadArgument;
    constexpr std::size_t kFileHeaderSize = sizeof(BITMAPFILEHEADER);
    if (size < 2) return Status::Truncated;
    // The signature is tested before the full file header length, so a short block of something
    // else is Corrupt, not Truncated.
    if (data[0] != 'B' || data[1] != 'M') return Status::Corrupt;
    if (size < kFileHeaderSize) return Status::Truncated;
    const std::uint32_t offBits = ReadU32(data + 10);
    std::size_t end = 0;
    DibDescription d;
    Status s = ParseHeaderAndColours(data + kFileHeaderSize, size - kFileHeaderSize, &d, &end);
    if (s != Status::Ok) return s;
    // The header routine was given a pointer past the file header, so its end is moved back to
    // count from the start of the file.
    end += kFileHeaderSize;
    // The file header's offset wins when it points past the headers; 0 means "right after".
    std::size_t offset = end;
    if (offBits != 0) {
        // A stated offset has to clear the file header and the smallest header of its kind: 26
        // bytes for a core header, 54 otherwise. PlacePixels catches one past the end.
        if (offBits < kFileHeaderSize + (d.coreHeader ? 12u : 40u)) return Status::Corrupt;
        offset = offBits;
    }
    s = PlacePixels(offset, size, &d);
    if (s != Status::Ok) return s;
    *out = d;
    return Status::Ok;
}

}  // namespace zqdib
