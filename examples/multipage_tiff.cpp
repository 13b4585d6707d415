// Builds one multi-page TIFF from image files of one folder, a page per file in order:
//   multipage_tiff OUTPUT.tif FILE...
// Type option 1 compresses: CCITT Group 4 for 1-bit pages, LZW for the others. A failure
// leaves no output file.
#include "example_support.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: multipage_tiff OUTPUT.tif FILE...\n");
        return 2;
    }
    example::FileList files;
    if (!files.AddArguments(argc, argv, 2)) return 2;
    example::Converter converter;
    if (!converter) {
        std::fprintf(stderr, "the library could not be loaded\n");
        return 3;
    }
    const example::WideString output = example::Wide(argv[1]);
    const FcnvResult result =
        converter->SaveMultiImageFile(files.List(), files.Count(), false, output.c_str(), IMG_FILE_TIFF, 1, nullptr, 0);
    if (result != FCNV_OK) {
        std::fprintf(stderr, "SaveMultiImageFile failed with %d\n", static_cast<int>(result));
        return 1;
    }
    std::printf("wrote %d pages\n", static_cast<int>(files.Count()));
    return 0;
}
