// The program the kill tests start and end at random moments: one writing operation of the
// library, its result as the exit status (negated).
//   zq_kill_target pdf|multi_xps|save_xps INPUT_FOLDER OUTPUT_PATH FILE...
#include <cstdio>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "reliability_fixtures.h"

// Turns the command line into one ImageFileList, runs the chosen call on it synchronously and
// exits with the outcome, so the parent needs only the process status.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: zq_kill_target pdf|multi_xps|save_xps INPUT_FOLDER OUTPUT_PATH FILE...\n");
        return 100;
    }
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) return 101;
    const std::string operation = argv[1];
    const WideString folder = zqrel::Wide(argv[2]);
    const WideString output = zqrel::Wide(argv[3]);
    std::vector<WideString> names;
    for (int i = 4; i < argc; ++i) names.push_back(zqrel::Wide(argv[i]));
    // Filled only once names is complete: growing names could move its strings and leave these
    // pointers dangling. The list borrows both vectors and folder, so they must outlive the call.
    std::vector<const WCHAR*> pointers;
    for (const WideString& name : names) pointers.push_back(name.c_str());
    const ImageFileList list{folder.c_str(), std::int32_t(pointers.size()), 0, pointers.data()};
    FcnvResult result = -99;
    if (operation == "pdf") {
        result = object->ConvertFilesToPdf(&list, list.nameCount, false, output.c_str(), 2, nullptr, 0);
    } else if (operation == "multi_xps") {
        result = object->SaveMultiImageFile(&list, list.nameCount, false, output.c_str(), IMG_FILE_XPS, 0, nullptr, 0);
    } else if (operation == "save_xps") {
        // The listed files are not used here, though argc still demands one.
        const zqrel::Bytes dib = zqrel::MakeDib(1200, 1600, 24, 7);
        result = object->SaveImageFile(dib.data(), std::uint32_t(dib.size()), false, output.c_str(), IMG_FILE_XPS, 0);
    }
    object->Release();
    // Results 0 to -99 become 0 to 99, so -31 exits with 31; anything else gives 102, clear of 100
    // and 101. An unknown operation keeps -99 and exits with 99.
    return result <= 0 && result > -100 ? -result : 102;
}
