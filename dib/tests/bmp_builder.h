// Builds BMP files byte by byte for the tests, including malformed ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace zqdib_test {

struct Bytes {
    std::vector<std::uint8_t> data;
    Bytes& u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Bytes& u16(unsigned v) { u8(v & 0xFF); return u8((v >> 8) & 0xFF); }
    Bytes& u32(std::uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
    Bytes& raw(const std::vector<std::uint8_t>& b) { data.insert(data.end(), b.begin(), b.end()); return *this; }
};

struct InfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0, height = 0;
    unsigned bits = 24;
    std::uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
    std::vector<std::uint32_t> masks;  // written after (or inside) the header
};

// A BMP file: file header, info header (with masks), colour table and pixel bytes.
inline std::vector<std::uint8_t> MakeBmp(const InfoHeader& h, const std::vector<std::uint32_t>& palette,
                                         const std::vector<std::uint8_t>& pixels, long offBits = -1) {
    Bytes info;
    info.u32(h.size).u32(static_cast<std::uint32_t>(h.width)).u32(static_cast<std::uint32_t>(h.height))
        .u16(1).u16(h.bits).u32(h.compression).u32(h.sizeImage).u32(2835).u32(2835).u32(h.clrUsed).u32(0);
    for (std::uint32_t m : h.masks) info.u32(m);
    while (info.data.size() < h.size) info.u8(0);
    for (std::uint32_t c : palette) info.u32(c);
    Bytes file;
    const std::uint32_t off = offBits >= 0 ? static_cast<std::uint32_t>(offBits)
                                           : static_cast<std::uint32_t>(14 + info.data.size());
    file.u8('B').u8('M').u32(static_cast<std::uint32_t>(14 + info.data.size() + pixels.size())).u32(0).u32(off);
    file.raw(info.data).raw(pixels);
    return file.data;
}

}  // namespace zqdib_test
