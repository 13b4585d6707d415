// Writing uncompressed BMP files, row by row from the bottom.
#include <cstring>
#include <vector>

#include "bytes.h"
#include "zqdib/writer.h"

namespace zqdib {
namespace {

bool Writable(const DibView& v) {
    if (v.bits == nullptr || v.width <= 0 || v.height <= 0) return false;
    switch (v.bitsPerPixel) {
    case 1: case 4: case 8:
        return v.palette != nullptr && v.paletteSize >= 1 && v.paletteSize <= (1 << v.bitsPerPixel);
    case 24: case 32:
        return true;
    default:
        return false;
    }
}

int TableSize(const DibView& v) { return v.bitsPerPixel <= 8 ? v.paletteSize : 0; }

// The version 5 header that declares a 32-bit image's fourth byte as its alpha.
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kSrgbColourSpace = 0x73524742;  // 'sRGB'
constexpr std::uint32_t kImageIntent = 4;                // perceptual rendering, for pictures

// A 32-bit view has alpha when some pixel is not opaque (255 in its fourth byte).
bool CarriesAlpha(const DibView& v) {
    if (v.bitsPerPixel != 32 || v.bits == nullptr) return false;
    for (std::int32_t y = 0; y < v.height; ++y) {
        const std::uint8_t* row = v.bits + y * v.stride;
        for (std::int32_t x = 0; x < v.width; ++x)
            if (row[4 * static_cast<std::size_t>(x) + 3] != 0xFF) return true;
    }
    return false;
}

std::uint32_t HeaderSize(bool alpha) { return alpha ? kV5HeaderSize : sizeof(BITMAPINFOHEADER); }

std::uint64_t FileSize(const DibView& v, bool alpha) {
    return sizeof(BITMAPFILEHEADER) + HeaderSize(alpha) - sizeof(BITMAPINFOHEADER) +
           PackedDibSize(v.width, v.height, v.bitsPerPixel, TableSize(v));
}

}  // namespace

std::uint64_t BmpFileSize(const DibView& view) { return FileSize(view, CarriesAlpha(view)); }

Status WriteBmpFile(const DibView& view, ByteWriter& writer) {
    if (!Writable(view)) return Status::BadArgument;
    const Status sized = CheckImageSize(view.width, view.height, view.bitsPerPixel, TableSize(view));
    if (sized != Status::Ok) return sized;

    const int colours = TableSize(view);
    const std::size_t stride = static_cast<std::size_t>(RowStride(view.width, view.bitsPerPixel));
    // An image with alpha gets a version 5 header whose bit fields name the fourth byte as
    // alpha; readers take a 40-byte header's fourth byte as unused or guess at it.
    const bool alpha = CarriesAlpha(view);
    const std::uint32_t headerSize = HeaderSize(alpha);
    const std::uint32_t offBits = static_cast<std::uint32_t>(sizeof(BITMAPFILEHEADER) + headerSize + 4u * colours);
    std::uint8_t head[sizeof(BITMAPFILEHEADER) + kV5HeaderSize] = {};
    head[0] = 'B';
    head[1] = 'M';
    detail::PutU32(head + 2, static_cast<std::uint32_t>(FileSize(view, alpha)));
    detail::PutU32(head + 10, offBits);
    std::uint8_t* info = head + sizeof(BITMAPFILEHEADER);
    detail::PutU32(info, headerSize);
    detail::PutU32(info + 4, static_cast<std::uint32_t>(view.width));
    detail::PutU32(info + 8, static_cast<std::uint32_t>(view.height));
    detail::PutU16(info + 12, 1);
    detail::PutU16(info + 14, static_cast<std::uint32_t>(view.bitsPerPixel));
    detail::PutU32(info + 16, alpha ? BI_BITFIELDS : BI_RGB);
    detail::PutU32(info + 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(view.height)));
    detail::PutU32(info + 24, static_cast<std::uint32_t>(view.xPelsPerMeter));
    detail::PutU32(info + 28, static_cast<std::uint32_t>(view.yPelsPerMeter));
    detail::PutU32(info + 32, static_cast<std::uint32_t>(colours));
    if (alpha) {
        detail::PutU32(info + 40, 0x00FF0000u);  // red, green, blue, alpha masks
        detail::PutU32(info + 44, 0x0000FF00u);
        detail::PutU32(info + 48, 0x000000FFu);
        detail::PutU32(info + 52, 0xFF000000u);
        detail::PutU32(info + 56, kSrgbColourSpace);
        detail::PutU32(info + 108, kImageIntent);
    }
    if (!writer.Write(head, sizeof(BITMAPFILEHEADER) + headerSize)) return Status::WriteFailed;

    if (colours > 0) {
        std::vector<RGBQUAD> table(view.palette, view.palette + colours);
        for (RGBQUAD& c : table) c.rgbReserved = 0;
        if (!writer.Write(table.data(), table.size() * sizeof(RGBQUAD))) return Status::WriteFailed;
    }
    // Rows go out bottom first; the padding bytes are written as zeros, never as whatever
    // the source row holds past its pixels.
    std::vector<std::uint8_t> row(stride, 0);
    const std::size_t used = (static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.bitsPerPixel) + 7u) / 8u;
    const unsigned tailBits = static_cast<unsigned>((static_cast<std::uint64_t>(view.width) * view.bitsPerPixel) % 8u);
    for (std::int32_t y = view.height - 1; y >= 0; --y) {
        std::memcpy(row.data(), view.bits + y * view.stride, used);
        if (tailBits != 0) row[used - 1] &= static_cast<std::uint8_t>(0xFFu << (8u - tailBits));
        if (!writer.Write(row.data(), stride)) return Status::WriteFailed;
    }
    return Status::Ok;
}

}  // namespace zqdib
