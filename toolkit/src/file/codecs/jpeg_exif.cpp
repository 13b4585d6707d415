// Resolution from the EXIF block of a JPEG file: the TIFF-structured first IFD holds
// XResolution, YResolution (rationals) and ResolutionUnit (2 inch, the default; 3 cm).
// Every offset is checked against the payload, so a damaged block just gives no resolution.
#include <cstring>

#include "file/codecs/jpeg_codec.h"

namespace ltkit {
namespace {

constexpr std::uint16_t kTagXResolution = 0x011A;
constexpr std::uint16_t kTagYResolution = 0x011B;
constexpr std::uint16_t kTagResolutionUnit = 0x0128;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeRational = 5;

// Non-owning, bounds-checked view of the TIFF data. Offsets count from the byte-order mark, as the
// offsets stored in the block do, and a failed read leaves *out unchanged.
class TiffBytes {
public:
    TiffBytes(const std::uint8_t* data, std::size_t size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian) {}

    bool U16(std::size_t at, std::uint16_t* out) const {
        // Testing at > size_ first keeps size_ - at from wrapping. With 10 bytes, at 9 leaves 1
        // and fails.
        if (at > size_ || size_ - at < 2) return false;
        const std::uint8_t* p = data_ + at;
        *out = static_cast<std::uint16_t>(bigEndian_ ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
        return true;
    }
    bool U32(std::size_t at, std::uint32_t* out) const {
        std::uint16_t first = 0, second = 0;
        if (!U16(at, &first) || !U16(at + 2, &second)) return false;
        *out = bigEndian_ ? (std::uint32_t{first} << 16 | second) : (std::uint32_t{second} << 16 | first);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool bigEndian_;
};

// A rational resolution as a whole number, rounded; 0 when absent or absurd.
double Rational(const TiffBytes& tiff, std::size_t valueOffset) {
    std::uint32_t numerator = 0, denominator = 0;
    if (!tiff.U32(valueOffset, &numerator) || !tiff.U32(valueOffset + 4, &denominator) ||
        denominator == 0)
        return 0.0;
    return static_cast<double>(numerator) / denominator;
}

std::int32_t ToDotsPerInch(double value, std::uint16_t unit) {
    // Adding 0.5 makes the truncating cast round: 118 per cm gives 299.72 + 0.5 = 300.22, so 300.
    const double dpi = (unit == 3 ? value * 2.54 : value) + 0.5;
    // The negated test also catches NaN, and the upper bound keeps the cast within int32 range,
    // outside which it is undefined.
    if (!(dpi >= 1.0) || dpi >= 2147483647.0) return 0;
    return static_cast<std::int32_t>(dpi);
}

}  // namespace

bool ReadExifResolution(const std::uint8_t* data, std::size_t size, Resolution* out) {
    static constexpr std::uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    // 14 bytes are the 6-byte identifier plus the 8-byte TIFF header, so the byte-order mark can
    // be read unchecked below.
    if (!data || size < 14 || std::memcmp(data, kExifId, 6) != 0) return false;
    const std::uint8_t* tiffStart = data + 6;
    const std::size_t tiffSize = size - 6;
    bool bigEndian = false;
    if (tiffStart[0] == 'M' && tiffStart[1] == 'M') bigEndian = true;
    else if (!(tiffStart[0] == 'I' && tiffStart[1] == 'I')) return false;
    const TiffBytes tiff(tiffStart, tiffSize, bigEndian);

    std::uint16_t magic = 0;
    std::uint32_t ifd = 0;
    std::uint16_t count = 0;
    if (!tiff.U16(2, &magic) || magic != 42 || !tiff.U32(4, &ifd) || !tiff.U16(ifd, &count))
        return false;

    double x = 0.0, y = 0.0;
    std::uint16_t unit = 2;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the 2-byte count: with ifd 8, entry 1 starts at 8 + 2 +
        // 12 = 22.
        const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
        std::uint16_t tag = 0, type = 0;
        std::uint32_t values = 0, offset = 0;
        if (!tiff.U16(entry, &tag) || !tiff.U16(entry + 2, &type) ||
            !tiff.U32(entry + 4, &values) || !tiff.U32(entry + 8, &offset))
            return false;
        if (values != 1) continue;
        if ((tag == kTagXResolution || tag == kTagYResolution) && type == kTypeRational) {
            (tag == kTagXResolution ? x : y) = Rational(tiff, offset);
        } else if (tag == kTagResolutionUnit && type == kTypeShort) {
            // A single short sits in the first two bytes of the value field itself, so it is read
            // there and not through offset, which in big-endian data would hold it in the upper
            // half.
            tiff.U16(entry + 8, &unit);
        }
    }
    if (unit != 2 && unit != 3) return false;  // 1: an aspect ratio only
    // Converted only after the loop, so the unit applies wherever its entry stands.
    const std::int32_t dpiX = ToDotsPerInch(x, unit);
    const std::int32_t dpiY = ToDotsPerInch(y, unit);
    if (dpiX == 0 || dpiY == 0) return false;
    out->x = dpiX;
    out->y = dpiY;
    return true;
}

}  // namespace ltkit
