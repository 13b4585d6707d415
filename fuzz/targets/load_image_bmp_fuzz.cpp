// The platform layer's LoadImageW on arbitrary BMP files, with each of its load flags.
#include <cstdint>

#include "fuzz_support.h"
#include "winapi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte only selects flags, so a one-byte input passes here and goes on with zero BMP
    // bytes.
    if (size < 1) return 0;
    static const UINT kFlags[] = {LR_LOADFROMFILE, LR_LOADFROMFILE | LR_MONOCHROME,
                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION};
    // A first byte of 5 gives 5 % 3 = 2, the DIB section load.
    const UINT flags = kFlags[data[0] % 3];
    if (zqfuzz::BmpHeaderPixels(data + 1, size - 1) > zqfuzz::kPixelBudget) return 0;
    if (!zqfuzz::WriteInput("input.bmp", data + 1, size - 1)) return 0;
    const WideString path = zqfuzz::WidePath("input.bmp");
    HANDLE image = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, flags);
    if (image != nullptr) {
        zqfuzz::NoteReached();
        BITMAP info{};
        GetObjectW(image, sizeof info, &info);
        // Runs share one process, so bitmaps left undeleted would pile up from input to input.
        DeleteObject(image);
    }
    return 0;
}
