// The page-by-page walk over every page of one file of any content (up to eight): the file
// opened with OpenPageFile, each page described with GetImageInfoEx and loaded with LoadPage
// into a buffer that holds it at any depth. PDF pages go through the reader's extraction.
#include "library_inputs.h"

namespace {

constexpr std::int32_t kMostPages = 8;

// Holds the page at any delivered depth: 8 bits with a full palette or 32 bits.
std::vector<std::uint8_t> BufferFor(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return std::vector<std::uint8_t>(4096);
    return std::vector<std::uint8_t>(40 + 256 * 4 + std::size_t(width) * 4 * std::size_t(height));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IImgFcnv* object = zqfuzz::SharedObject();
    if (object == nullptr) return 0;
    const std::vector<std::string> names = zqfuzz::WriteInputFiles(data, size, 1);
    if (names.empty() || !zqfuzz::WithinPixelBudget(*object, names)) return 0;
    const WideString path = zqfuzz::WidePath(names[0]);
    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    object->GetImageInfoEx(path.c_str(), &width, &height, &bits, &pages, 1);
    std::vector<std::uint8_t> first = BufferFor(width, height);
    const FcnvResult opened = object->OpenPageFile(path.c_str(), first.data(), std::uint32_t(first.size()));
    if (opened != FCNV_OK && opened != FCNV_E_BUFFER) {
        object->ClosePageFile();
        return 0;
    }
    bool loaded = false;
    for (std::int32_t page = 1; page <= pages && page <= kMostPages; ++page) {
        if (object->GetImageInfoEx(path.c_str(), &width, &height, &bits, &pages, page) != FCNV_OK) continue;
        if (std::uint64_t(width) * std::uint64_t(height) > zqfuzz::kPixelBudget) continue;
        std::vector<std::uint8_t> buffer = BufferFor(width, height);
        if (object->LoadPage(page, buffer.data(), std::uint32_t(buffer.size())) == FCNV_OK) loaded = true;
    }
    object->LoadPage(pages + 1, first.data(), std::uint32_t(first.size()));  // past the last page
    object->ClosePageFile();
    if (loaded) zqfuzz::NoteReached();
    return 0;
}
