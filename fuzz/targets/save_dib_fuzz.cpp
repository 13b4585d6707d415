// A caller's DIB: arbitrary bytes and size handed to SaveImageFile for every output type
// (XPS when the printer is there), and to the toolkit's L_ConvertFromDIB whenever the
// library's own DIB check lets them through, which is the promise that check makes.
// Input: one byte choosing the type, one byte of flags, then the DIB.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "ZqPmFcnv.h"
#include "common/dib_bits.h"
#include "fuzz_support.h"
#include "ltkit.h"

namespace {

IImgFcnv* Object() {
    static IImgFcnv* object = CreateImgFcnvClass();
    return object;
}

bool XpsAvailable() {
    static const bool available = Object() != nullptr && Object()->IsXpsWriterInstalled();
    return available;
}

void RemoveOutputs() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(zqfuzz::ScratchFolder(), error)) {
        if (entry.path().filename().string().rfind("out", 0) == 0) std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IImgFcnv* object = Object();
    if (object == nullptr || size < 2) return 0;
    static const ImgFileType kTypes[] = {IMG_FILE_BMP, IMG_FILE_PNG, IMG_FILE_JPEG, IMG_FILE_TIFF, IMG_FILE_XPS};
    ImgFileType type = kTypes[data[0] % 5];
    if (type == IMG_FILE_XPS && !XpsAvailable()) type = IMG_FILE_TIFF;
    const bool bilevel = (data[1] & 0x80) != 0;
    const std::int32_t option = data[1] & 0x7F;
    // The DIB lives in a block of exactly its own size, so any read past it is caught.
    const std::vector<std::uint8_t> dib(data + 2, data + size);
    const std::uint32_t dibSize = std::uint32_t(dib.size());

    if (zqfuzz::DibHeaderPixels(dib.data(), dib.size()) > zqfuzz::kPixelBudget) return 0;
    const WideString output = zqfuzz::WidePath("out");
    if (object->SaveImageFile(dib.data(), dibSize, bilevel, output.c_str(), type, option) == FCNV_OK) zqfuzz::NoteReached();
    RemoveOutputs();

    const std::uint8_t* bits = zq::LocateDibBits(dib.data(), dibSize);
    if (bits != nullptr) {
        BitmapRecord bitmap{};
        L_ConvertFromDIB(&bitmap, sizeof bitmap, reinterpret_cast<const BITMAPINFO*>(dib.data()), bits);
        L_FreeBitmap(&bitmap);
    }
    return 0;
}
