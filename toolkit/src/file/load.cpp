// Information and loading: the input is read into memory through the platform layer, its
// codec found from the content, and the page the options name described or decoded.
#include <cstring>
#include <utility>

#include "file/codec_table.h"
#include "file/dib_sink.h"
#include "file/file_api.h"
#include "file/file_io.h"
#include "kernel/bitmap_record.h"
#include "kernel/convert.h"
#include "kernel/kernel_api.h"
#include "kernel/status_guard.h"
#include "zqdib/dib.h"

namespace ltkit {
namespace {

// The page the options name: 1 without options or with 0 there.
int PageOf(const LoadOptionRecord* options, int* page) {
    *page = 1;
    if (options == nullptr) return LTKIT_SUCCESS;
    // A record of another size may have its fields elsewhere, so it is refused before pageNumber
    // is read.
    if (options->structSize != sizeof(LoadOptionRecord)) return LTKIT_ERROR_INVALID_PARAMETER;
    if (options->pageNumber < 0) return LTKIT_ERROR_PAGE_NOT_FOUND;
    if (options->pageNumber > 0) *page = options->pageNumber;
    return LTKIT_SUCCESS;
}

// Zero stands for the depth the file decodes to; LoadFile then skips conversion.
bool ValidLoadDepth(int bits) { return bits == 0 || bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

// Keeps what follows the last slash of either kind: "in\a/scan.tif" gives "scan.tif", and a path
// ending in a slash gives an empty name. A long name is cut to capacity - 1 characters, leaving
// room for the terminator.
void CopyFileName(const WCHAR* path, WCHAR* name, std::size_t capacity) {
    const WCHAR* start = path;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == WIDE('\\') || *p == WIDE('/')) start = p + 1;
    std::size_t n = 0;
    for (; start[n] != 0 && n + 1 < capacity; ++n) name[n] = start[n];
    name[n] = 0;
}

void FillInfo(const WCHAR* path, const FileContent& content, int page, const FileDescription& d, FileInfoRecord* info) {
    std::memset(info, 0, sizeof *info);
    info->structSize = sizeof(FileInfoRecord);
    info->format = d.formatCode;
    info->fileSize = content.size();
    CopyFileName(path, info->name, sizeof info->name / sizeof info->name[0]);
    info->width = d.image.width;
    info->height = d.image.height;
    info->bitsPerPixel = static_cast<std::uint16_t>(d.image.bitsPerPixel);
    info->order = ORDER_BGR;
    info->compression = d.compression;
    info->paletteSize = d.image.bitsPerPixel <= 8 ? d.image.paletteSize : 0;
    if (info->paletteSize > 0 && PaletteIsGray(d.image.palette, info->paletteSize)) info->flags |= BITMAP_FLAG_GRAY;
    info->dibSize = zqdib::PackedDibSize(d.image.width, d.image.height, d.image.bitsPerPixel, info->paletteSize);
    info->pageNumber = page;
    info->pageCount = d.pageCount;
    info->xResolution = d.image.xResolution;
    info->yResolution = d.image.yResolution;
}

// Reads the file and finds its codec.
int OpenInput(const WCHAR* path, FileContent* content, const Codec** codec) {
    const int status = content->Read(path);
    if (status != LTKIT_SUCCESS) return status;
    *codec = FindCodecByContent(content->span());
    return *codec != nullptr ? LTKIT_SUCCESS : LTKIT_ERROR_FILE_FORMAT;
}

int Describe(const Codec& codec, const FileContent& content, int page, FileDescription* d) {
    const int status = GuardStatus([&] { return codec.describe(content.span(), page, d); });
    if (status != LTKIT_SUCCESS) return status;
    if (page > d->pageCount) return LTKIT_ERROR_PAGE_NOT_FOUND;
    // An image no bitmap may hold is refused by its description already, as its load would
    // be: a host never sizes a buffer for a page that cannot arrive.
    const int colours = d->image.bitsPerPixel <= 8 ? d->image.paletteSize : 0;
    if (zqdib::CheckImageSize(d->image.width, d->image.height, d->image.bitsPerPixel, colours) ==
        zqdib::Status::TooLarge)
        return LTKIT_ERROR_IMAGE_TOO_LARGE;
    return LTKIT_SUCCESS;
}

}  // namespace

int FileInfo(const WCHAR* path, FileInfoRecord* info, std::uint32_t structSize, std::uint32_t /*flags*/,
             const LoadOptionRecord* options) {
    if (path == nullptr || info == nullptr || structSize != sizeof(FileInfoRecord)) return LTKIT_ERROR_INVALID_PARAMETER;
    int page = 1;
    int status = PageOf(options, &page);
    if (status != LTKIT_SUCCESS) return status;
    FileContent content;
    const Codec* codec = nullptr;
    status = OpenInput(path, &content, &codec);
    if (status != LTKIT_SUCCESS) return status;
    FileDescription d;
    status = Describe(*codec, content, page, &d);
    if (!content.Finish()) return LTKIT_ERROR_FILE_READ;
    if (status != LTKIT_SUCCESS) return status;
    FillInfo(path, content, page, d, info);
    return LTKIT_SUCCESS;
}

int LoadFile(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize, int bitsPerPixel, int order,
             std::uint32_t /*flags*/, LTKIT_CALLBACK callback, void* /*userData*/, const LoadOptionRecord* options,
             FileInfoRecord* info) {
    if (path == nullptr || bitmap == nullptr || CheckRecordSize(structSize) != LTKIT_SUCCESS) return LTKIT_ERROR_INVALID_PARAMETER;
    if (callback != nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    if (order != ORDER_BGR && order != ORDER_BGRORGRAY) return LTKIT_ERROR_INVALID_PARAMETER;
    if (!ValidLoadDepth(bitsPerPixel)) return LTKIT_ERROR_BITS_PER_PIXEL;
    if (info != nullptr && info->structSize != sizeof(FileInfoRecord)) return LTKIT_ERROR_INVALID_PARAMETER;
    int page = 1;
    int status = PageOf(options, &page);
    if (status != LTKIT_SUCCESS) return status;
    FileContent content;
    const Codec* codec = nullptr;
    status = OpenInput(path, &content, &codec);
    if (status != LTKIT_SUCCESS) return status;
    FileDescription d;
    if (info != nullptr) {
        status = Describe(*codec, content, page, &d);
        if (status != LTKIT_SUCCESS) return content.Finish() ? status : LTKIT_ERROR_FILE_READ;
    }

    DibSink sink;
    status = GuardStatus([&] { return codec->decode(content.span(), page, sink); });
    DibBlock block = sink.Finish();
    if (!content.Finish()) return LTKIT_ERROR_FILE_READ;
    if (status != LTKIT_SUCCESS) return status < 0 ? status : LTKIT_FAILURE;
    if (block.Get() == nullptr) return LTKIT_FAILURE;
    if (bitsPerPixel != 0) {
        LockedDib dib(block.Get());
        if (!dib.ok()) return LTKIT_ERROR_NO_MEMORY;
        const ImageRef view = dib.view();
        if (view.bitsPerPixel != bitsPerPixel) {
            DibBlock converted;
            status = ConvertImage(view, bitsPerPixel, &converted);
            if (status != LTKIT_SUCCESS) return status;
            block = std::move(converted);
        }
    }
    AttachBlock(bitmap, std::move(block));
    if (info != nullptr) FillInfo(path, content, page, d, info);
    return LTKIT_SUCCESS;
}

// Loads into a temporary record at the requested depth, then scales that to a second block for the
// caller. Any info filled in describes the page in the file, so its width and height are not the
// resized ones.
int LoadBitmapResize(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize, std::int32_t width,
                     std::int32_t height, int bitsPerPixel, std::uint32_t sizeFlags, int order,
                     const LoadOptionRecord* options, FileInfoRecord* info) {
    if (width <= 0 || height <= 0 || sizeFlags != 0) return LTKIT_ERROR_INVALID_PARAMETER;
    BitmapRecord loaded{};
    int status = LoadFile(path, &loaded, structSize, bitsPerPixel, order, LOADFILE_ALLOCATE | LOADFILE_STORE,
                          nullptr, nullptr, options, info);
    if (status != LTKIT_SUCCESS) return status;
    DibBlock resized;
    {
        // The inner scope unlocks the loaded image before FreeRecord releases it.
        LockedDib dib(loaded.dib);
        status = dib.ok() ? ResizeNearest(dib.view(), width, height, &resized) : LTKIT_ERROR_NO_MEMORY;
    }
    // Runs whether or not resizing worked, so the full-size image is released on both paths.
    FreeRecord(&loaded);
    if (status != LTKIT_SUCCESS) return status;
    AttachBlock(bitmap, std::move(resized));
    return LTKIT_SUCCESS;
}

}  // namespace ltkit
