// The batch job on a few small files of any content: the input is cut into up to three
// files (library_inputs.h); its first byte chooses bilevel pages and the JPEG quality.
#include "library_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IImgFcnv* object = zqfuzz::SharedObject();
    if (object == nullptr || size < 1) return 0;
    const bool bilevel = (data[0] & 1) != 0;
    const std::int32_t quality = 1 + (data[0] >> 1) % 5;
    const std::vector<std::string> names = zqfuzz::WriteInputFiles(data + 1, size - 1, 3);
    if (names.empty() || !zqfuzz::WithinPixelBudget(*object, names)) return 0;
    const zqfuzz::InputList inputs(names);
    const ImageFileList list = inputs.List();
    const WideString output = zqfuzz::WidePath("out.pdf");
    if (object->ConvertFilesToPdf(&list, inputs.Count(), bilevel, output.c_str(), quality, nullptr, 0) == FCNV_OK)
        zqfuzz::NoteReached();
    zqfuzz::RemoveScratchFile("out.pdf");
    return 0;
}
