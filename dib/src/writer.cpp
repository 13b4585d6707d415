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

}  // namespace

std::uint64_t BmpFileSize(const DibView& view) {
    return sizeof(BITMAPFILEHEADER) + PackedDibSize(view.width, view.height, view.bitsPerPixel, TableSize(view));
}

Status WriteBmpFile(const DibView& view, ByteWriter& writer) {
    if (!Writable(view)) return Status::BadArgument;
    const Status sized = CheckImageSize(view.width, view.height, view.bitsPerPixel, TableSize(view));
    if (sized != Status::Ok) return sized;

    const int colours = TableSize(view);
    const std::size_t stride = static_cast<std::size_t>(RowStride(view.width, view.bitsPerPixel));
    const std::uint32_t offBits =
        static_cast<std::uint32_t>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + 4u * colours);
    std::uint8_t head[sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)] = {};
    head[0] = 'B';
    head[1] = 'M';
    detail::PutU32(head + 2, static_cast<std::uint32_t>(BmpFileSize(view)));
    detail::PutU32(head + 10, offBits);
    std::uint8_t* info = head + sizeof(BITMAPFILEHEADER);
    detail::PutU32(info, sizeof(BITMAPINFOHEADER));
    detail::PutU32(info + 4, static_cast<std::uint32_t>(view.width));
    detail::PutU32(info + 8, static_cast<std::uint32_t>(view.height));
    detail::PutU16(info + 12, 1);
    detail::PutU16(info + 14, static_cast<std::uint32_t>(view.bitsPerPixel));
    detail::PutU32(info + 16, BI_RGB);
    detail::PutU32(info + 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(view.height)));
    detail::PutU32(info + 24, static_cast<std::uint32_t>(view.xPelsPerMeter));
    detail::PutU32(info + 28, static_cast<std::uint32_t>(view.yPelsPerMeter));
    detail::PutU32(info + 32, static_cast<std::uint32_t>(colours));
    if (!writer.Write(head, sizeof head)) return Status::WriteFailed;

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
