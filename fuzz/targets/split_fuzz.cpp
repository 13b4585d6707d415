// The split into BMP files on one file of any content, into a folder of the scratch folder
// that is emptied after each run.
#include <filesystem>

#include "library_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IImgFcnv* object = zqfuzz::SharedObject();
    if (object == nullptr) return 0;
    const std::vector<std::string> names = zqfuzz::WriteInputFiles(data, size, 1);
    if (names.empty() || !zqfuzz::WithinPixelBudget(*object, names)) return 0;
    std::error_code error;
    const std::filesystem::path pages = zqfuzz::ScratchPath("pages");
    std::filesystem::create_directories(pages, error);
    const WideString input = zqfuzz::WidePath(names[0]);
    const WideString folder = zqfuzz::WidePath("pages");
    std::int32_t count = 0;
    if (object->SplitToBmpFiles(input.c_str(), folder.c_str(), &count, nullptr, 0) == FCNV_OK) zqfuzz::NoteReached();
    for (const auto& entry : std::filesystem::directory_iterator(pages, error)) std::filesystem::remove(entry.path(), error);
    return 0;
}
