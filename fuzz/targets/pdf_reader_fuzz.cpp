// The PDF reader through the public interface: the input becomes a file, which is asked
// for pages 1 and 2, loaded whole, and opened page by page. Inputs that are not PDFs reach
// the toolkit through the same calls.
#include <cstdint>
#include <vector>

#include "ZqPmFcnv.h"
#include "fuzz_support.h"

namespace {

// Buffers hold the image at any depth the library may deliver (a PDF page is described at
// 24 bits and may arrive as 8 bits with a palette), up to a bound that keeps a single input
// cheap; a larger image answers -4.
constexpr std::uint32_t kBufferLimit = 16u << 20;

std::uint32_t BufferFor(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return 4096;
    const std::uint64_t size = 40 + 256 * 4 + std::uint64_t(width) * 4 * std::uint64_t(height);
    return size > kBufferLimit ? kBufferLimit : std::uint32_t(size);
}

IImgFcnv* Object() {
    static IImgFcnv* object = CreateImgFcnvClass();
    return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IImgFcnv* object = Object();
    if (object == nullptr || !zqfuzz::WriteInput("input.pdf", data, size)) return 0;
    const WideString path = zqfuzz::WidePath("input.pdf");

    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    object->GetImageInfoEx(path.c_str(), &width, &height, &bits, &pages, 1);
    std::int32_t width2 = 0, height2 = 0, pages2 = 0;
    std::int16_t bits2 = 0;
    object->GetImageInfoEx(path.c_str(), &width2, &height2, &bits2, &pages2, 2);

    const auto pixels = [](std::int32_t w, std::int32_t h) {
        return std::uint64_t(w > 0 ? w : 0) * std::uint64_t(h > 0 ? h : 0);
    };
    // Images beyond the pixel budget are described only (see fuzz_support.h).
    if (pixels(width, height) > zqfuzz::kPixelBudget || pixels(width2, height2) > zqfuzz::kPixelBudget) return 0;
    std::vector<std::uint8_t> buffer(BufferFor(width, height));
    if (object->LoadImageFile(path.c_str(), buffer.data(), std::uint32_t(buffer.size())) == FCNV_OK) zqfuzz::NoteReached();

    if (object->OpenPageFile(path.c_str(), buffer.data(), std::uint32_t(buffer.size())) == FCNV_OK) {
        std::vector<std::uint8_t> second(BufferFor(width2, height2));
        object->LoadPage(2, second.data(), std::uint32_t(second.size()));
        object->LoadPage(1, buffer.data(), std::uint32_t(buffer.size()));
    }
    object->ClosePageFile();
    return 0;
}
