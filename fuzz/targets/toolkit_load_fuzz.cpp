// The toolkit's file module on arbitrary bytes: information and load of pages 1 and 2.
// Built once per format family, with ZQ_FUZZ_FAMILY naming the family whose signature
// the input is given (so that every input reaches that codec), once without, and once
// without and with ZQ_FUZZ_ANY_SIZE, loading images past the pixel budget too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "ltkit.h"

namespace {

enum class Family { Any, Bmp, Png, Jpeg, Tiff, Gif, Pdf };

#if !defined(ZQ_FUZZ_FAMILY)
#define ZQ_FUZZ_FAMILY Any
#endif
constexpr Family kFamily = Family::ZQ_FUZZ_FAMILY;

#if defined(ZQ_FUZZ_ANY_SIZE)
constexpr bool kAnySize = true;
#else
constexpr bool kAnySize = false;
#endif

// The signatures of the family. An input that starts with one of them is taken as it is;
// any other input is put behind the first (for TIFF, the byte order its first byte picks).
struct Signature {
    const std::uint8_t* bytes;
    std::size_t size;
};

struct Signatures {
    Signature list[4];
    std::size_t count;
};

Signatures FamilySignatures() {
    static const std::uint8_t bmp[] = {'B', 'M'};
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    static const std::uint8_t tiffIntel[] = {'I', 'I', 42, 0};
    static const std::uint8_t tiffMotorola[] = {'M', 'M', 0, 42};
    static const std::uint8_t bigTiffIntel[] = {'I', 'I', 43, 0};
    static const std::uint8_t bigTiffMotorola[] = {'M', 'M', 0, 43};
    static const std::uint8_t gif89[] = {'G', 'I', 'F', '8', '9', 'a'};
    static const std::uint8_t gif87[] = {'G', 'I', 'F', '8', '7', 'a'};
    static const std::uint8_t pdf[] = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
    switch (kFamily) {
    case Family::Bmp: return {{{bmp, sizeof bmp}}, 1};
    case Family::Png: return {{{png, sizeof png}}, 1};
    case Family::Jpeg: return {{{jpeg, sizeof jpeg}}, 1};
    case Family::Tiff:
        return {{{tiffIntel, sizeof tiffIntel}, {tiffMotorola, sizeof tiffMotorola},
                 {bigTiffIntel, sizeof bigTiffIntel}, {bigTiffMotorola, sizeof bigTiffMotorola}}, 4};
    case Family::Gif: return {{{gif89, sizeof gif89}, {gif87, sizeof gif87}}, 2};
    case Family::Pdf: return {{{pdf, 5}}, 1};  // "%PDF-": an input without it gets the whole header
    case Family::Any: break;
    }
    return {{}, 0};
}

bool StartsWith(const std::uint8_t* data, std::size_t size, const Signature& signature) {
    return size >= signature.size && std::memcmp(data, signature.bytes, signature.size) == 0;
}

// The bytes to put in front of the input: none when it carries a signature of the family.
Signature PrefixFor(const std::uint8_t* data, std::size_t size) {
    const Signatures signatures = FamilySignatures();
    if (signatures.count == 0) return {nullptr, 0};
    for (std::size_t i = 0; i < signatures.count; ++i)
        if (StartsWith(data, size, signatures.list[i])) return {nullptr, 0};
    if (kFamily == Family::Tiff && size > 0 && (data[0] & 1) != 0) return signatures.list[1];
    if (kFamily == Family::Pdf) {
        static const std::uint8_t header[] = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
        return {header, sizeof header};
    }
    return signatures.list[0];
}

// Describes and loads one page; true when the load delivered a DIB.
bool Describe(const WCHAR* path, int page) {
    LoadOptionRecord options{};
    if (L_GetDefaultLoadFileOption(&options, sizeof options) < 1) return false;
    options.pageNumber = page;
    FileInfoRecord info{};
    info.structSize = sizeof info;
    const int status = L_FileInfo(path, &info, sizeof info, FILEINFO_TOTALPAGES, &options);
    if (status < 1 && page > 1) return false;
    // Small inputs may describe images of up to the toolkit's limit; their loads are right
    // but slow, and one input is kept cheap so that the fuzzer explores. The any-size build
    // loads them all (under libFuzzer's allocation cap).
    if (!kAnySize && status >= 1 && std::uint64_t(info.width > 0 ? info.width : 0) * std::uint64_t(info.height > 0 ? info.height : 0) >
                           zqfuzz::kPixelBudget) {
        return false;
    }

    BitmapRecord bitmap{};
    bool delivered = false;
    if (L_LoadFile(path, &bitmap, sizeof bitmap, 0, ORDER_BGRORGRAY, LOADFILE_ALLOCATE | LOADFILE_STORE,
                   nullptr, nullptr, &options, nullptr) >= 1) {
        HGLOBAL dib = L_ChangeToDIB(&bitmap, DIB_TYPE_INFOHEADER);
        delivered = dib != nullptr;
        if (dib != nullptr) GlobalFree(dib);
    }
    L_FreeBitmap(&bitmap);
    return delivered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Signature prefix = PrefixFor(data, size);
    std::vector<std::uint8_t> file;
    file.reserve(prefix.size + size);
    if (prefix.size > 0) file.assign(prefix.bytes, prefix.bytes + prefix.size);
    file.insert(file.end(), data, data + size);
    if (!zqfuzz::WriteInput("input.img", file.data(), file.size())) return 0;
    const WideString path = zqfuzz::WidePath("input.img");
    if (Describe(path.c_str(), 1)) zqfuzz::NoteReached();
    Describe(path.c_str(), 2);
    return 0;
}
