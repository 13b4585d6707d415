// Saving: the bitmap is brought to the depth the format writes, the output created (or, for
// a later page of a multi-page file, opened) through the platform layer, and the codec of
// the format code encodes into it.
#include <cstring>
#include <utility>

#include "file/codec_table.h"
#include "file/file_api.h"
#include "file/file_io.h"
#include "kernel/bitmap_record.h"
#include "kernel/convert.h"
#include "kernel/status_guard.h"

namespace ltkit {
namespace {

bool ValidSaveDepth(int bits) { return bits == 0 || bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

struct TargetDepth {
    int bits;
    bool gray;  // 8-bit gray ramp
};

// The depth the format writes for the requested one.
TargetDepth ChooseDepth(int format, int requested, const ImageRef& image) {
    switch (format) {
    case FORMAT_JPEG: {
        const bool gray = image.bitsPerPixel <= 8 && PaletteIsGray(image.palette, image.paletteSize);
        if (gray && (requested == 0 || requested == 8)) return {8, true};
        return {24, false};
    }
    case FORMAT_TIFF_CCITT_G3:
        return {1, false};
    default:
        return {requested == 0 ? image.bitsPerPixel : requested, false};
    }
}

// The image in the depth to be written: the bitmap's own block, or a converted copy.
int PrepareImage(const ImageRef& image, TargetDepth target, DibBlock* converted, bool* useConverted) {
    *useConverted = false;
    if (target.gray) {
        if (image.bitsPerPixel == 8 && PaletteIsGrayRamp(image.palette, image.paletteSize, 8)) return LTKIT_SUCCESS;
        *useConverted = true;
        return ConvertToGray8(image, converted);
    }
    if (target.bits == image.bitsPerPixel) return LTKIT_SUCCESS;
    *useConverted = true;
    return ConvertImage(image, target.bits, converted);
}

ImageView ViewOf(const ImageRef& image) {
    ImageView v;
    v.header.width = image.width;
    v.header.height = image.height;
    v.header.bitsPerPixel = image.bitsPerPixel;
    v.header.paletteSize = image.bitsPerPixel <= 8 ? image.paletteSize : 0;
    if (v.header.paletteSize > 0) std::memcpy(v.header.palette, image.palette, sizeof(RGBQUAD) * v.header.paletteSize);
    v.header.xResolution = image.xResolution;
    v.header.yResolution = image.yResolution;
    v.bits = image.top;
    v.stride = image.stride;
    return v;
}

// An existing file that already holds pages of the format, opened for reading and writing.
// `noMemory` tells a file that could not be opened for want of memory, which must not be
// taken for an absent one (that would start the file anew over its pages).
bool OpenForAppend(const WCHAR* path, const Codec& codec, FileHandle* out, bool* noMemory) {
    FileHandle file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file.valid()) {
        *noMemory = GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    std::uint8_t head[64];
    DWORD got = 0;
    if (!ReadFile(file.get(), head, sizeof head, &got, nullptr) || got == 0) return false;
    if (!codec.sniff(head, got)) return false;
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file.get(), zero, nullptr, FILE_BEGIN)) return false;
    out->Reset(file.Release());
    return true;
}

}  // namespace

int SaveFile(const WCHAR* path, BitmapRecord* bitmap, int format, int bitsPerPixel, int qualityFactor,
             std::uint32_t /*flags*/, LTKIT_CALLBACK callback, void* /*userData*/, const SaveOptionRecord* options) {
    if (path == nullptr || callback != nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    const int held = CheckHoldsImage(bitmap);
    if (held != LTKIT_SUCCESS) return held;
    if (options != nullptr && options->structSize != sizeof(SaveOptionRecord)) return LTKIT_ERROR_INVALID_PARAMETER;
    const Codec* codec = FindCodecForFormat(format);
    if (codec == nullptr) return LTKIT_ERROR_SAVE_FORMAT;
    if (!ValidSaveDepth(bitsPerPixel)) return LTKIT_ERROR_BITS_PER_PIXEL;

    // The page rule: with SAVEOPTION_PAGE and a page above 1, a file of the format already
    // there gets the page appended; anything else starts a new file.
    int page = 1;
    if (options != nullptr && (options->flags & SAVEOPTION_PAGE) != 0 && FormatHoldsPages(format)) {
        if (options->pageNumber < 1) return LTKIT_ERROR_INVALID_PARAMETER;
        page = options->pageNumber;
    }

    LockedDib source(bitmap->dib);
    if (!source.ok()) return LTKIT_ERROR_NO_MEMORY;
    const ImageRef image = source.view();
    DibBlock convertedBlock;
    bool useConverted = false;
    int status = PrepareImage(image, ChooseDepth(format, bitsPerPixel, image), &convertedBlock, &useConverted);
    if (status != LTKIT_SUCCESS) return status;
    LockedDib converted(useConverted ? convertedBlock.Get() : nullptr);
    if (useConverted && !converted.ok()) return LTKIT_ERROR_NO_MEMORY;
    ImageRef written = useConverted ? converted.view() : image;
    written.xResolution = image.xResolution;
    written.yResolution = image.yResolution;
    const ImageView view = ViewOf(written);

    FileHandle file;
    bool noMemory = false;
    const bool append = page > 1 && OpenForAppend(path, *codec, &file, &noMemory);
    if (noMemory) return LTKIT_ERROR_NO_MEMORY;
    bool created = false;
    if (!append) {
        file.Reset(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
        if (!file.valid()) return LTKIT_ERROR_FILE_CREATE;
        created = true;
    }
    SaveRequest request;
    request.file = file.get();
    request.image = &view;
    request.formatCode = format;
    request.qualityFactor = qualityFactor;
    request.page = append ? page : 1;
    request.append = append;
    status = GuardStatus([&] { return codec->encode(request); });
    if (!file.Close() && status >= LTKIT_SUCCESS) status = LTKIT_ERROR_FILE_WRITE;
    // A file this call created and could not finish is removed; pages already in a file
    // that was appended to are the caller's to keep or delete.
    if (status < LTKIT_SUCCESS && created) DeleteFileW(path);
    return status < LTKIT_SUCCESS ? status : LTKIT_SUCCESS;
}

}  // namespace ltkit
