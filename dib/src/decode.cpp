// Pixel decoding: uncompressed rows, bit-field pixels and the two run-length encodings.
#include <cstring>

#include "bytes.h"
#include "zqdib/reader.h"

namespace zqdib {
namespace {

using detail::ReadU16;
using detail::ReadU32;

// Extracts one channel of a bit-field pixel, scaled to 8 bits.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        // A zero mask marks an absent channel. Without this return the loop below would never find
        // a set bit.
        if (mask == 0) return;
        while (((mask >> shift_) & 1u) == 0) ++shift_;
        // The largest value that the channel can hold: mask 0xF800 gives shift 11 and maximum 31.
        max_ = mask >> shift_;
    }
    bool present() const { return mask_ != 0; }
    std::uint8_t operator()(std::uint32_t pixel) const {
        if (mask_ == 0) return 0;
        const std::uint64_t v = (pixel & mask_) >> shift_;
        // Scales with rounding to the nearest value: 16 of 31 becomes (4080 + 15) / 31 = 132, and
        // 31 becomes 255. The 64-bit product leaves room for a mask of up to 32 bits.
        return static_cast<std::uint8_t>((v * 255u + max_ / 2u) / max_);
    }

private:
    std::uint32_t mask_;
    unsigned shift_ = 0;
    std::uint32_t max_ = 1;
};

std::int32_t ImageRow(const DibDescription& d, std::int32_t storedRow) {
    // In a bottom-up image of 10 rows, stored row 0 is image row 9.
    return d.topDown ? storedRow : d.height - 1 - storedRow;
}

// True when some pixel of 32-bit BI_RGB rows has a fourth byte other than zero.
bool AnyFourthByteSet(const DibDescription& d, const std::uint8_t* bits, std::size_t stride) {
    // Stops at the first hit; an opaque image is read through in full. DecodePixels has checked
    // that the data covers every row.
    for (std::int32_t r = 0; r < d.height; ++r) {
        const std::uint8_t* p = bits + static_cast<std::size_t>(r) * stride;
        for (std::int32_t x = 0; x < d.width; ++x)
            if (p[4 * static_cast<std::size_t>(x) + 3] != 0) return true;
    }
    return false;
}

Status DecodeUncompressed(const DibDescription& d, const std::uint8_t* bits, RowTarget& target) {
    const std::size_t srcStride = static_cast<std::size_t>(RowStride(d.width, d.sourceBitsPerPixel));
    const std::size_t dstStride = static_cast<std::size_t>(RowStride(d.width, d.bitsPerPixel));
    // 16-bit pixels take this path even under BI_RGB, so the description must carry their masks
    // too: a channel with a zero mask decodes to 0.
    const bool fields = d.sourceBitsPerPixel == 16 || d.compression != BI_RGB || d.alphaMask != 0;
    const Channel red(d.redMask), green(d.greenMask), blue(d.blueMask), alpha(d.alphaMask);
    // BI_RGB 32-bit pixels without an alpha mask: opaque unless a 40-byte header's fourth
    // bytes say otherwise (see DibDescription).
    const bool opaque = !fields && d.sourceBitsPerPixel == 32 &&
                        (d.headerSize != 40 || !AnyFourthByteSet(d, bits, srcStride));
    for (std::int32_t r = 0; r < d.height; ++r) {
        const std::uint8_t* src = bits + static_cast<std::size_t>(r) * srcStride;
        std::uint8_t* dst = target.Row(ImageRow(d, r));
        if (!fields) {
            // Copies without conversion, which relies on the stored and delivered depths being
            // equal on this path.
            std::memcpy(dst, src, dstStride);
            if (opaque)
                for (std::int32_t x = 0; x < d.width; ++x) dst[4 * static_cast<std::size_t>(x) + 3] = 0xFF;
            continue;
        }
        // Clears the padding as well: one 24-bit pixel fills 3 bytes of a 4-byte row.
        std::memset(dst, 0, dstStride);
        const int outBytes = d.bitsPerPixel / 8;
        for (std::int32_t x = 0; x < d.width; ++x) {
            const std::uint32_t px = d.sourceBitsPerPixel == 16 ? ReadU16(src + 2 * static_cast<std::size_t>(x))
                                                                : ReadU32(src + 4 * static_cast<std::size_t>(x));
            std::uint8_t* o = dst + static_cast<std::size_t>(x) * outBytes;
            o[0] = blue(px);
            o[1] = green(px);
            o[2] = red(px);
            // An image delivered at 32 bits without an alpha mask is made opaque.
            if (outBytes == 4) o[3] = alpha.present() ? alpha(px) : 0xFF;
        }
    }
    return Status::Ok;
}

// Runs of 8-bit indices or of alternating 4-bit index pairs, rows bottom-up, with end-of-
// line, end-of-bitmap and delta escapes. Runs past the row end are clipped.
Status DecodeRle(const DibDescription& d, const std::uint8_t* bits, std::size_t size, RowTarget& target) {
    const bool four = d.compression == BI_RLE4;
    const std::size_t stride = static_cast<std::size_t>(RowStride(d.width, d.bitsPerPixel));
    // Done before decoding because deltas and early line ends skip pixels, which must then read as
    // index 0.
    for (std::int32_t y = 0; y < d.height; ++y) std::memset(target.Row(y), 0, stride);

    // Runs and deltas may carry x far past the row end; 64 bits keep the sum from overflowing.
    std::int64_t x = 0;
    std::int64_t row = 0;  // stored row, 0 at the bottom
    std::uint8_t* line = target.Row(d.height - 1);
    // Writes one pixel and moves on. At 4 bits an even x is the high half of the byte, and the
    // other half is kept. Past the row end nothing is stored, but x still advances.
    auto put = [&](std::uint8_t index) {
        if (x < d.width) {
            if (four) {
                std::uint8_t& b = line[x / 2];
                b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (index & 0x0F))
                            : static_cast<std::uint8_t>((b & 0x0F) | (index << 4));
            } else {
                line[x] = index;
            }
        }
        ++x;
    };
    std::size_t pos = 0;
    while (row < d.height) {
        // Each step forward is checked first, so pos never exceeds size and the subtraction cannot
        // wrap.
        if (size - pos < 2) return Status::Truncated;
        const std::uint8_t count = bits[pos];
        const std::uint8_t value = bits[pos + 1];
        pos += 2;
        if (count > 0) {
            // The part of the run that fits: at x 8 of width 10, a count of 5 writes 2 pixels, and
            // the other 3 are added to x below.
            const std::int64_t n = count < d.width - x ? count : (d.width - x > 0 ? d.width - x : 0);
            for (std::int64_t i = 0; i < n; ++i)
                put(four ? static_cast<std::uint8_t>((i & 1) ? value & 0x0F : value >> 4) : value);
            x += count - n;
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            // After the topmost row there is no next line, so Row is not asked for index -1.
            if (++row < d.height) line = target.Row(d.height - 1 - static_cast<std::int32_t>(row));
        } else if (value == 1) {  // end of bitmap
            return Status::Ok;
        } else if (value == 2) {  // delta
            if (size - pos < 2) return Status::Truncated;
            x += bits[pos];
            row += bits[pos + 1];
            pos += 2;
            // Landing exactly on the height is allowed and ends the loop with Ok.
            if (row > d.height) return Status::Corrupt;
            if (row < d.height) line = target.Row(d.height - 1 - static_cast<std::int32_t>(row));
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            const std::size_t bytes = four ? (value + 1u) / 2u : value;
            // Five 4-bit pixels need 3 bytes and take up 4. The padding byte must be present too,
            // or the data counts as truncated.
            const std::size_t padded = (bytes + 1u) & ~std::size_t{1};
            if (size - pos < padded) return Status::Truncated;
            for (unsigned i = 0; i < value; ++i) {
                const std::uint8_t b = bits[pos + (four ? i / 2 : i)];
                put(four ? static_cast<std::uint8_t>((i & 1) ? b & 0x0F : b >> 4) : b);
            }
            pos += padded;
        }
    }
    return Status::Ok;  // every row is written; what follows is not needed
}

}  // namespace

Status DecodePixels(const DibDescription& desc, const std::uint8_t* bits, std::size_t bitsSize,
                    RowTarget& target) {
    if (bits == nullptr) return Status::BadArgument;
    if (desc.width <= 0 || desc.height <= 0) return Status::Corrupt;
    // The length of run-length data cannot be told from the image size, so DecodeRle checks it as
    // it reads. For plain rows the single test below covers every later access.
    if (desc.compression == BI_RLE8 || desc.compression == BI_RLE4)
        return DecodeRle(desc, bits, bitsSize, target);
    if (bitsSize < RowStride(desc.width, desc.sourceBitsPerPixel) * static_cast<std::uint64_t>(desc.height))
        return Status::Truncated;
    return DecodeUncompressed(desc, bits, target);
}

}  // namespace zqdib
