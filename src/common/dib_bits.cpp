// Packed DIB check. The toolkit and GDI read as many rows as the header claims, so the rows
// are checked here as well as the header and colour table: a short block never gets read
// past its end.
#include "common/dib_bits.h"

#include <cstdint>
#include <cstring>

namespace zq {
namespace {

constexpr std::uint32_t kMinimumHeader = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

template <typename T>
T ReadField(const std::uint8_t* dib, std::size_t offset) {
    T value;
    std::memcpy(&value, dib + offset, sizeof(T));
    return value;
}

std::uint64_t ColourCount(std::uint16_t bitCount, std::uint32_t clrUsed) {
    if (clrUsed != 0) return clrUsed;
    if (bitCount <= 8) return std::uint64_t{1} << bitCount;
    return 0;
}

// Bytes of pixel data the header describes; false when it describes none that can exist.
bool DescribedRowBytes(const std::uint8_t* dib, std::uint64_t* bytes) {
    const std::int32_t width = ReadField<std::int32_t>(dib, 4);
    const std::int32_t height = ReadField<std::int32_t>(dib, 8);
    const std::uint16_t bitCount = ReadField<std::uint16_t>(dib, 14);
    const std::uint32_t compression = ReadField<std::uint32_t>(dib, 16);
    const std::uint32_t sizeImage = ReadField<std::uint32_t>(dib, 20);
    if (compression != kBiRgb && compression != kBiBitfields && compression != kBiAlphaBitfields) {
        // Compressed rows: their length is what the header gives.
        *bytes = sizeImage;
        return true;
    }
    if (width < 0) return false;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * bitCount;
    const std::uint64_t stride = ((rowBits + 31) / 32) * 4;
    const std::int64_t signedHeight = height;
    const std::uint64_t rows = static_cast<std::uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
    if (rows == 0) {
        *bytes = 0;
        return true;
    }
    // A row longer than any block cannot fit; below that the product stays under 2^63.
    if (stride > UINT32_MAX) return false;
    *bytes = stride * rows;
    return true;
}

}  // namespace

const std::uint8_t* LocateDibBits(const std::uint8_t* dib, std::uint32_t size) {
    if (dib == nullptr || size < kMinimumHeader) return nullptr;
    const std::uint32_t headerSize = ReadField<std::uint32_t>(dib, 0);
    const std::uint16_t bitCount = ReadField<std::uint16_t>(dib, 14);
    const std::uint32_t clrUsed = ReadField<std::uint32_t>(dib, 32);

    // Colour masks of a 40-byte header stand where the colour table would (three, four with
    // alpha); the toolkit reads them there, so they must lie inside the block too.
    const std::uint32_t compression = ReadField<std::uint32_t>(dib, 16);
    std::uint64_t masks = 0;
    if (headerSize == kMinimumHeader && compression == kBiBitfields) masks = 12;
    if (headerSize == kMinimumHeader && compression == kBiAlphaBitfields) masks = 16;
    const std::uint64_t offset = std::uint64_t{headerSize} + masks + 4 * ColourCount(bitCount, clrUsed);
    if (offset > size) return nullptr;

    std::uint64_t rowBytes = 0;
    if (!DescribedRowBytes(dib, &rowBytes) || rowBytes > size - offset) return nullptr;
    return dib + offset;
}

}  // namespace zq
