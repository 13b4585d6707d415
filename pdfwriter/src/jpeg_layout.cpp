// JPEG files walked marker by marker, scan data included, without decoding a sample.
#include "jpeg_layout.h"

namespace zqpdf {

namespace {

constexpr std::uint8_t kSof0 = 0xC0;  // baseline
constexpr std::uint8_t kSof1 = 0xC1;  // extended sequential, Huffman
constexpr std::uint8_t kSof2 = 0xC2;  // progressive, Huffman
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kDac = 0xCC;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kDqt = 0xDB;
constexpr std::uint8_t kAdobe = 0xEE;

std::uint32_t Read16(const std::uint8_t* at) { return (static_cast<std::uint32_t>(at[0]) << 8) | at[1]; }

bool IsRestart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Frame types other than the three Huffman ones every reader takes.
bool IsOtherFrame(std::uint8_t marker) {
    return marker >= 0xC3 && marker <= 0xCF && marker != kDht && marker != 0xC8 && marker != kDac;
}

struct Component {
    std::uint8_t id = 0;
    std::uint32_t h = 1;
    std::uint32_t v = 1;
    std::uint8_t table = 0;
    bool dcCoded = false;  // in a scan that codes its DC coefficients
};

struct Walk {
    Walk(const std::uint8_t* data, std::size_t length, JpegLayout& into)
        : bytes(data), size(length), layout(&into) {}

    const std::uint8_t* bytes;
    std::size_t size;
    bool frame = false;
    bool progressive = false;
    Component components[4];
    std::uint32_t componentCount = 0;
    std::uint32_t maxH = 1;
    std::uint32_t maxV = 1;
    bool quantDefined[4] = {};
    bool dcDefined[4] = {};
    bool acDefined[4] = {};
    JpegLayout* layout;

    bool Frame(const std::uint8_t* body, std::uint32_t length, std::uint8_t marker);
    bool Tables(const std::uint8_t* body, std::uint32_t length);
    bool Quantizers(const std::uint8_t* body, std::uint32_t length);
    // The scan header, then its coded data up to the next marker; `at` moves past it.
    bool Scan(const std::uint8_t* body, std::uint32_t length, std::size_t& at);
    // 8 x 8 blocks of one component.
    std::uint64_t Blocks(const Component& c) const;
};

bool Walk::Frame(const std::uint8_t* body, std::uint32_t length, std::uint8_t marker) {
    if (frame || length < 6) return false;
    frame = true;
    progressive = marker == kSof2;
    if (body[0] != 8) return false;
    layout->height = Read16(body + 1);
    layout->width = Read16(body + 3);
    componentCount = body[5];
    if (layout->width == 0 || layout->height == 0) return false;
    if (componentCount != 1 && componentCount != 3 && componentCount != 4) return false;
    if (length != 6 + 3 * componentCount) return false;
    for (std::uint32_t i = 0; i < componentCount; ++i) {
        Component& c = components[i];
        c.id = body[6 + 3 * i];
        c.h = body[7 + 3 * i] >> 4;
        c.v = body[7 + 3 * i] & 15;
        c.table = body[8 + 3 * i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.table > 3) return false;
        for (std::uint32_t j = 0; j < i; ++j)
            if (components[j].id == c.id) return false;
        if (c.h > maxH) maxH = c.h;
        if (c.v > maxV) maxV = c.v;
    }
    layout->components = componentCount;
    return true;
}

bool Walk::Tables(const std::uint8_t* body, std::uint32_t length) {
    std::uint32_t at = 0;
    while (at < length) {
        if (length - at < 17) return false;
        const std::uint8_t kind = body[at] >> 4;
        const std::uint8_t id = body[at] & 15;
        if (kind > 1 || id > 3) return false;
        std::uint32_t codes = 0;
        for (std::uint32_t i = 1; i <= 16; ++i) codes += body[at + i];
        if (codes == 0 || codes > 256 || length - at - 17 < codes) return false;
        (kind == 0 ? dcDefined : acDefined)[id] = true;
        at += 17 + codes;
    }
    return true;
}

bool Walk::Quantizers(const std::uint8_t* body, std::uint32_t length) {
    std::uint32_t at = 0;
    while (at < length) {
        const std::uint8_t precision = body[at] >> 4;
        const std::uint8_t id = body[at] & 15;
        const std::uint32_t entries = precision == 0 ? 64 : 128;
        if (precision > 1 || id > 3 || length - at < 1 + entries) return false;
        quantDefined[id] = true;
        at += 1 + entries;
    }
    return true;
}

std::uint64_t Walk::Blocks(const Component& c) const {
    const std::uint64_t width = (std::uint64_t{layout->width} * c.h + maxH - 1) / maxH;
    const std::uint64_t height = (std::uint64_t{layout->height} * c.v + maxV - 1) / maxV;
    return ((width + 7) / 8) * ((height + 7) / 8);
}

bool Walk::Scan(const std::uint8_t* body, std::uint32_t length, std::size_t& at) {
    if (!frame || length < 1) return false;
    const std::uint32_t count = body[0];
    if (count < 1 || count > componentCount || length != 4 + 2 * count) return false;
    const std::uint8_t start = body[1 + 2 * count];
    const std::uint8_t end = body[2 + 2 * count];
    const std::uint8_t approximation = body[3 + 2 * count];
    if (!progressive && (start != 0 || end != 63 || approximation != 0)) return false;
    if (start > end || end > 63) return false;
    const bool firstDc = start == 0 && (approximation >> 4) == 0;
    // The fewest bits each block of a scan can take: a DC code and an end-of-block code
    // in a sequential scan, a DC code in a first DC scan of a progressive one (later scans
    // can code many blocks in a few bits).
    const std::uint64_t bitsPerBlock = !progressive ? 2 : firstDc ? 1 : 0;
    std::uint64_t blocks = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t id = body[1 + 2 * i];
        const std::uint8_t dc = body[2 + 2 * i] >> 4;
        const std::uint8_t ac = body[2 + 2 * i] & 15;
        Component* component = nullptr;
        for (std::uint32_t j = 0; j < componentCount; ++j)
            if (components[j].id == id) component = &components[j];
        if (component == nullptr || dc > 3 || ac > 3) return false;
        if (!quantDefined[component->table]) return false;
        if (firstDc && !dcDefined[dc]) return false;
        if (end > 0 && !acDefined[ac]) return false;
        if (start == 0) component->dcCoded = true;
        blocks += Blocks(*component);
    }
    // The coded data runs to the next marker that is not a restart marker; a 0xFF data byte
    // is followed by 0x00.
    std::size_t data = 0;
    for (;;) {
        if (at + 1 >= size) return false;  // cut before the end marker
        if (bytes[at] == 0xFF && bytes[at + 1] != 0x00 && !IsRestart(bytes[at + 1])) break;
        ++at;
        ++data;
    }
    return data > 0 && data >= (blocks * bitsPerBlock + 7) / 8;
}

}  // namespace

bool ReadJpegLayout(const std::uint8_t* bytes, std::size_t size, JpegLayout& layout) {
    layout = JpegLayout{};
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != kSoi) return false;
    Walk walk(bytes, size, layout);
    bool scanned = false;
    std::size_t at = 2;
    for (;;) {
        if (at >= size || bytes[at] != 0xFF) return false;
        while (at < size && bytes[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return false;
        const std::uint8_t marker = bytes[at++];
        if (marker == kEoi) break;
        if (IsRestart(marker) || marker == 0x01) continue;  // markers without a length
        if (marker == kSoi || marker == 0x00) return false;
        if (at + 2 > size) return false;
        const std::uint32_t length = Read16(bytes + at);
        if (length < 2 || length > size - at) return false;
        const std::uint8_t* body = bytes + at + 2;
        const std::uint32_t bodyLength = length - 2;
        at += length;
        if (IsOtherFrame(marker) || marker == kDac) return false;
        bool ok = true;
        if (marker == kSof0 || marker == kSof1 || marker == kSof2) {
            ok = walk.Frame(body, bodyLength, marker);
        } else if (marker == kDht) {
            ok = walk.Tables(body, bodyLength);
        } else if (marker == kDqt) {
            ok = walk.Quantizers(body, bodyLength);
        } else if (marker == kSos) {
            ok = walk.Scan(body, bodyLength, at);
            scanned = true;
        } else if (marker == kAdobe && bodyLength >= 12 && body[0] == 'A' && body[1] == 'd' &&
                   body[2] == 'o' && body[3] == 'b' && body[4] == 'e') {
            layout.adobe = true;
        }
        if (!ok) return false;
    }
    if (!scanned) return false;
    for (std::uint32_t i = 0; i < walk.componentCount; ++i)
        if (!walk.components[i].dcCoded) return false;
    return true;
}

}  // namespace zqpdf
