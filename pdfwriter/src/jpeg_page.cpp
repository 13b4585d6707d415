// JPEG page files: the frame header gives the size and the colour components, an Adobe
// marker on a four-component image means inverted CMYK, and a file cut short (no end of
// image) is refused. The file is embedded unchanged.
#include "page_image.h"

namespace zqpdf {

namespace {

std::uint32_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (static_cast<std::uint32_t>(bytes[at]) << 8) | bytes[at + 1];
}

bool IsStandaloneMarker(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Frame types that every PDF reader decodes: baseline, extended sequential and progressive
// Huffman coding.
bool IsSupportedFrame(std::uint8_t marker) { return marker >= 0xC0 && marker <= 0xC2; }

bool IsOtherFrame(std::uint8_t marker) {
    return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A complete file ends its coded data with the end-of-image marker; coded data holds no
// other 0xFF 0xD9 pair, since a 0xFF data byte is followed by 0x00 there.
bool HasEndOfImage(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    for (std::size_t i = from; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) return true;
    return false;
}

}  // namespace

bool ParseJpegPage(std::vector<std::uint8_t> file, PageImage& image) {
    const std::size_t size = file.size();
    if (size < 4 || file[0] != 0xFF || file[1] != 0xD8) return false;
    std::uint32_t width = 0, height = 0, components = 0;
    bool frameSeen = false, adobe = false;
    std::size_t at = 2;
    for (;;) {
        if (at >= size || file[at] != 0xFF) return false;
        while (at < size && file[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return false;
        const std::uint8_t marker = file[at++];
        if (IsStandaloneMarker(marker)) continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00) return false;
        if (at + 2 > size) return false;
        const std::uint32_t length = Read16(file, at);
        if (length < 2 || at + length > size) return false;
        const std::size_t body = at + 2;
        const std::size_t bodyLength = length - 2;
        if (marker == 0xDA) {  // start of scan: every header has been seen
            if (!HasEndOfImage(file, at + length)) return false;
            break;
        }
        if (IsOtherFrame(marker)) return false;
        if (IsSupportedFrame(marker)) {
            if (frameSeen || bodyLength < 6) return false;
            const std::uint8_t precision = file[body];
            height = Read16(file, body + 1);
            width = Read16(file, body + 3);
            components = file[body + 5];
            if (precision != 8 || width == 0 || height == 0) return false;
            if (components != 1 && components != 3 && components != 4) return false;
            if (bodyLength < 6 + 3 * components) return false;
            frameSeen = true;
        } else if (marker == 0xEE && bodyLength >= 12 && file[body] == 'A' && file[body + 1] == 'd' &&
                   file[body + 2] == 'o' && file[body + 3] == 'b' && file[body + 4] == 'e') {
            adobe = true;
        }
        at += length;
    }
    if (!frameSeen) return false;

    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    switch (components) {
        case 1: image.decodeEntries = "/ColorSpace /DeviceGray"; break;
        case 3: image.decodeEntries = "/ColorSpace /DeviceRGB"; break;
        default:
            image.decodeEntries = "/ColorSpace /DeviceCMYK";
            // Adobe's CMYK JPEGs store the inks inverted.
            if (adobe) image.decodeEntries += " /Decode [1 0 1 0 1 0 1 0]";
            break;
    }
    image.decodeEntries += " /BitsPerComponent 8 /Filter /DCTDecode";
    image.offset = 0;
    image.size = size;
    image.leadingZeros = 0;
    image.file = std::move(file);
    return true;
}

}  // namespace zqpdf
