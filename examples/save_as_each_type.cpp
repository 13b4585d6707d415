// Loads page 1 of a file as a DIB and saves that DIB as every type SaveImageFile writes:
//   save_as_each_type FILE OUTPUT_FOLDER
// The type option is the JPEG quality level (1 finest ... 5 smallest) for JPEG, and for TIFF
// 0 (uncompressed) or 1 (CCITT Group 4 for 1-bit pages, LZW otherwise); other types ignore it.
// XPS is written only where the XPS printer is installed.
#include "example_support.h"

namespace {

struct Output {
    const char* name;
    ImgFileType type;
    std::int32_t typeOption;
    bool bilevel;
};

constexpr Output kOutputs[] = {
    {"page.bmp", IMG_FILE_BMP, 0, false},  {"page.png", IMG_FILE_PNG, 0, false},
    {"page.jpg", IMG_FILE_JPEG, 2, false}, {"page.tif", IMG_FILE_TIFF, 1, false},
    {"bilevel.tif", IMG_FILE_TIFF, 1, true}, {"page.xps", IMG_FILE_XPS, 0, false},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_as_each_type FILE OUTPUT_FOLDER\n");
        return 2;
    }
    example::Converter converter;
    if (!converter) {
        std::fprintf(stderr, "the library could not be loaded\n");
        return 3;
    }
    const example::WideString path = example::Wide(argv[1]);
    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    FcnvResult result = converter->GetImageInfo(path.c_str(), &width, &height, &bits, &pages);
    if (result != FCNV_OK) {
        std::fprintf(stderr, "GetImageInfo failed with %d\n", static_cast<int>(result));
        return 1;
    }
    std::vector<std::uint8_t> dib = example::PageBuffer(width, height, bits);
    result = converter->LoadImageFile(path.c_str(), dib.data(), static_cast<std::uint32_t>(dib.size()));
    if (result != FCNV_OK) {
        std::fprintf(stderr, "LoadImageFile failed with %d\n", static_cast<int>(result));
        return 1;
    }
    // Hand over exactly the bytes the DIB occupies.
    dib.resize(example::DeliveredDibBytes(dib));

    const bool xps = converter->IsXpsWriterInstalled();
    for (const Output& output : kOutputs) {
        if (output.type == IMG_FILE_XPS && !xps) continue;
        const example::WideString target = example::Wide(std::string(argv[2]) + "/" + output.name);
        result = converter->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), output.bilevel,
                                          target.c_str(), output.type, output.typeOption);
        if (result != FCNV_OK) {
            std::fprintf(stderr, "SaveImageFile of %s failed with %d\n", output.name, static_cast<int>(result));
            return 1;
        }
        std::printf("wrote %s\n", output.name);
    }
    return 0;
}
