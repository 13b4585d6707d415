// The multi-image save on a few small files of any content (library_inputs.h): the first
// byte chooses the type (XPS when the printer is there) and bilevel, the second the type's
// option; the output goes into the scratch folder and is removed after each run.
#include <filesystem>

#include "library_inputs.h"

namespace {

void RemoveOutputs() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(zqfuzz::ScratchFolder(), error)) {
        if (entry.path().filename().string().rfind("out", 0) == 0) std::filesystem::remove_all(entry.path(), error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IImgFcnv* object = zqfuzz::SharedObject();
    if (object == nullptr || size < 2) return 0;
    static const ImgFileType kTypes[] = {IMG_FILE_TIFF, IMG_FILE_XPS, IMG_FILE_BMP, IMG_FILE_PNG, IMG_FILE_JPEG};
    static const bool xps = object->IsXpsWriterInstalled();
    ImgFileType type = kTypes[(data[0] & 0x7F) % 5];
    if (type == IMG_FILE_XPS && !xps) type = IMG_FILE_TIFF;
    const bool bilevel = (data[0] & 0x80) != 0;
    const std::int32_t option = data[1] % 6;
    const std::vector<std::string> names = zqfuzz::WriteInputFiles(data + 2, size - 2, 3);
    if (names.empty() || !zqfuzz::WithinPixelBudget(*object, names)) return 0;
    const zqfuzz::InputList inputs(names);
    const ImageFileList list = inputs.List();
    const WideString output = zqfuzz::WidePath("out");
    if (object->SaveMultiImageFile(&list, inputs.Count(), bilevel, output.c_str(), type, option, nullptr, 0) == FCNV_OK)
        zqfuzz::NoteReached();
    RemoveOutputs();
    return 0;
}
