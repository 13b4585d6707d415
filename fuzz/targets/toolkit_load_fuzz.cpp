// The toolkit's file module on arbitrary bytes: information and load of pages 1 and 2.
// Built once per format family, with ZQ_FUZZ_SIGNATURE naming the family whose signature
// the input is given (so that every input reaches that codec), and once without.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "ltkit.h"

namespace {

enum class Family { Any, Bmp, Png, Jpeg, Tiff, Gif };

#if !defined(ZQ_FUZZ_FAMILY)
#define ZQ_FUZZ_FAMILY Any
#endif
constexpr Family kFamily = Family::ZQ_FUZZ_FAMILY;

// The signature of the family; the input is put behind it unless it starts with it.
struct Signature {
    const std::uint8_t* bytes;
    std::size_t size;
};

Signature FamilySignature(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t bmp[] = {'B', 'M'};
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    static const std::uint8_t tiffMotorola[] = {'M', 'M', 0, 42};
    static const std::uint8_t tiffIntel[] = {'I', 'I', 42, 0};
    static const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
    switch (kFamily) {
    case Family::Bmp: return {bmp, sizeof bmp};
    case Family::Png: return {png, sizeof png};
    case Family::Jpeg: return {jpeg, sizeof jpeg};
    case Family::Tiff:
        // Either byte order: chosen by the input's first byte when it carries no signature.
        if (size > 0 && (data[0] & 1) != 0) return {tiffMotorola, sizeof tiffMotorola};
        return {tiffIntel, sizeof tiffIntel};
    case Family::Gif: return {gif, sizeof gif};
    case Family::Any: break;
    }
    return {nullptr, 0};
}

void Describe(const WCHAR* path, int page) {
    LoadOptionRecord options{};
    if (L_GetDefaultLoadFileOption(&options, sizeof options) < 1) return;
    options.pageNumber = page;
    FileInfoRecord info{};
    info.structSize = sizeof info;
    const int status = L_FileInfo(path, &info, sizeof info, FILEINFO_TOTALPAGES, &options);
    if (status < 1 && page > 1) return;
    // Small inputs may describe images of up to the toolkit's limit; their loads are right
    // but slow, and one input is kept cheap so that the fuzzer explores.
    if (status >= 1 && std::uint64_t(info.width > 0 ? info.width : 0) * std::uint64_t(info.height > 0 ? info.height : 0) >
                           zqfuzz::kPixelBudget) {
        return;
    }

    BitmapRecord bitmap{};
    if (L_LoadFile(path, &bitmap, sizeof bitmap, 0, ORDER_BGRORGRAY, LOADFILE_ALLOCATE | LOADFILE_STORE,
                   nullptr, nullptr, &options, nullptr) >= 1) {
        HGLOBAL dib = L_ChangeToDIB(&bitmap, DIB_TYPE_INFOHEADER);
        if (dib != nullptr) GlobalFree(dib);
    }
    L_FreeBitmap(&bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Signature signature = FamilySignature(data, size);
    std::vector<std::uint8_t> file;
    file.reserve(signature.size + size);
    if (signature.size > 0 && (size < signature.size || std::memcmp(data, signature.bytes, signature.size) != 0)) {
        file.assign(signature.bytes, signature.bytes + signature.size);
    }
    file.insert(file.end(), data, data + size);
    if (!zqfuzz::WriteInput("input.img", file.data(), file.size())) return 0;
    const std::u16string path = zqfuzz::WidePath("input.img");
    Describe(path.c_str(), 1);
    Describe(path.c_str(), 2);
    return 0;
}
