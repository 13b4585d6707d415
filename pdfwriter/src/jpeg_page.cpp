// JPEG page files: the file's layout gives the size and the colour components, an Adobe
// marker on a four-component image means inverted CMYK, and a file whose data does not
// match its headers (cut short, tables or scans missing, too little coded data) is refused.
// The file is embedded unchanged.
#include "jpeg_layout.h"
#include "page_image.h"

namespace zqpdf {

bool ParseJpegPage(std::vector<std::uint8_t> file, PageImage& image) {
    JpegLayout layout;
    if (!ReadJpegLayout(file.data(), file.size(), layout)) return false;
    image.width = static_cast<std::int32_t>(layout.width);
    image.height = static_cast<std::int32_t>(layout.height);
    switch (layout.components) {
        case 1: image.decodeEntries = "/ColorSpace /DeviceGray"; break;
        case 3: image.decodeEntries = "/ColorSpace /DeviceRGB"; break;
        default:
            image.decodeEntries = "/ColorSpace /DeviceCMYK";
            // Adobe's CMYK JPEGs store the inks inverted.
            if (layout.adobe) image.decodeEntries += " /Decode [1 0 1 0 1 0 1 0]";
            break;
    }
    image.decodeEntries += " /BitsPerComponent 8 /Filter /DCTDecode";
    image.offset = 0;
    image.size = file.size();
    image.leadingZeros = 0;
    image.file = std::move(file);
    return true;
}

}  // namespace zqpdf
