// Converts scans of one folder into one PDF document, a page per file in order, with the
// document information given as setup text:
//   scans_to_pdf OUTPUT.pdf "Title=...;Author=..." FILE...
// Keys are Title, Author, Subject, Keywords and Creator, separated by ';' or new lines; a text
// without '=' is the title. Bilevel scans become CCITT pages, the others JPEG pages at quality
// level 3. The pages are prepared on all cores; one such job runs in a process at a time.
#include "example_support.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: scans_to_pdf OUTPUT.pdf SETUP_TEXT FILE...\n");
        return 2;
    }
    example::FileList files;
    if (!files.AddArguments(argc, argv, 3)) return 2;
    example::Converter converter;
    if (!converter) {
        std::fprintf(stderr, "the library could not be loaded\n");
        return 3;
    }
    const example::WideString output = example::Wide(argv[1]);
    const example::WideString setup = example::Wide(argv[2]);
    const FcnvResult result =
        converter->ConvertFilesToPdf(files.List(), files.Count(), false, output.c_str(), 3, setup.c_str(), 0);
    if (result != FCNV_OK) {
        std::fprintf(stderr, "ConvertFilesToPdf failed with %d\n", static_cast<int>(result));
        return 1;
    }
    std::printf("wrote %d pages\n", static_cast<int>(files.Count()));
    return 0;
}
