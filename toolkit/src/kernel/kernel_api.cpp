// DIB intake and hand-over, row access and colour resolution of bitmap records.
#include "kernel/kernel_api.h"

#include <cstring>
#include <utility>

#include "kernel/bitmap_record.h"
#include "kernel/convert.h"
#include "zqdib/reader.h"

namespace ltkit {
namespace {

// Moves images between DIBs and bitmap records, gives counted access to their pixels, and converts
// or resamples them. The functions that make an image build it in a local DibBlock, fill it under
// a LockedDib in an inner scope and hand it over only after that lock has ended, so a failure on
// the way leaves the record with its old image. AccessBitmap and ReleaseBitmap work as a pair on
// accessCount, and the colour conversions refuse a record while that count is above zero. Parser
// statuses pass through one switch, where any status without its own case counts as a corrupt
// file.
int StatusOf(zqdib::Status s) {
    switch (s) {
    case zqdib::Status::Ok: return LTKIT_SUCCESS;
    case zqdib::Status::TooLarge: return LTKIT_ERROR_IMAGE_TOO_LARGE;
    case zqdib::Status::Unsupported: return LTKIT_ERROR_UNSUPPORTED;
    case zqdib::Status::BadArgument: return LTKIT_ERROR_INVALID_PARAMETER;
    default: return LTKIT_ERROR_FILE_CORRUPT;
    }
}

// Rows of a locked block, in the order zqdib writes them (from the top).
class BlockRows final : public zqdib::RowTarget {
public:
    explicit BlockRows(const MutableImageRef& image) : image_(image) {}
    std::uint8_t* Row(std::int32_t y) override { return image_.Row(y); }

private:
    MutableImageRef image_;
};

}  // namespace

int ConvertFromDib(BitmapRecord* bitmap, std::uint32_t structSize, const BITMAPINFO* header,
                   const std::uint8_t* bits) {
    if (bitmap == nullptr || header == nullptr || bits == nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    if (CheckRecordSize(structSize) != LTKIT_SUCCESS) return LTKIT_ERROR_INVALID_PARAMETER;
    // The caller vouches for the header, its masks and colour table; the parser reads no
    // more of them than the header declares.
    zqdib::DibDescription desc;
    // The pointer comes without a length, so the parser gets a bound far above any real header.
    // Half of SIZE_MAX also leaves room to add a small offset to it without wrapping.
    const int parsed = StatusOf(zqdib::ParseDibHeader(reinterpret_cast<const std::uint8_t*>(header),
                                                      SIZE_MAX / 2, &desc));
    if (parsed != LTKIT_SUCCESS) return parsed;
    DibShape shape;
    shape.width = desc.width;
    shape.height = desc.height;
    shape.bitsPerPixel = desc.bitsPerPixel;
    shape.paletteSize = desc.paletteSize;
    // The header counts pixels per metre and the block counts dots per inch: 3780 per metre is
    // about 96 dpi.
    shape.xResolution = zqdib::PelsPerMeterToDpi(desc.xPelsPerMeter);
    shape.yResolution = zqdib::PelsPerMeterToDpi(desc.yPelsPerMeter);
    DibBlock block;
    int status = block.Create(shape);
    if (status != LTKIT_SUCCESS) return status;
    {
        LockedDib dib(block.Get());
        if (!dib.ok()) return LTKIT_ERROR_NO_MEMORY;
        const MutableImageRef image = dib.image();
        // An image without a colour table skips the copy, so neither palette pointer has to be
        // valid then.
        if (desc.paletteSize > 0) std::memcpy(image.palette, desc.palette, sizeof(RGBQUAD) * desc.paletteSize);
        BlockRows rows(image);
        // The pixel length comes from the parsed header, so bits must point to at least
        // desc.bitsSize readable bytes.
        status = StatusOf(zqdib::DecodePixels(desc, bits, desc.bitsSize, rows));
        if (status != LTKIT_SUCCESS) return status;
    }
    AttachBlock(bitmap, std::move(block));
    return LTKIT_SUCCESS;
}

// Any type but DIB_TYPE_INFOHEADER gives null before the record is touched, so it keeps its image.
// There is no status to tell the reasons for a null apart.
HGLOBAL ChangeToDib(BitmapRecord* bitmap, int type) {
    if (type != DIB_TYPE_INFOHEADER) return nullptr;
    return DetachBlock(bitmap);
}

// Calls nest: each success adds one GlobalLock and one to accessCount, and needs its own
// ReleaseBitmap. A failed lock changes neither accessed nor the count.
int AccessBitmap(BitmapRecord* bitmap) {
    const int status = CheckHoldsImage(bitmap);
    if (status != LTKIT_SUCCESS) return status;
    void* base = GlobalLock(bitmap->dib);
    if (base == nullptr) return LTKIT_ERROR_NO_MEMORY;
    bitmap->accessed = static_cast<std::uint8_t*>(base) + bitmap->bitsOffset;
    ++bitmap->accessCount;
    return LTKIT_SUCCESS;
}

// Undoes one AccessBitmap. After two accesses and one release the count is 1 and accessed stays
// valid; the second release clears it. A release with no access open gives LTKIT_FAILURE and
// unlocks nothing.
int ReleaseBitmap(BitmapRecord* bitmap) {
    const int status = CheckHoldsImage(bitmap);
    if (status != LTKIT_SUCCESS) return status;
    if (bitmap->accessCount <= 0) return LTKIT_FAILURE;
    GlobalUnlock(bitmap->dib);
    if (--bitmap->accessCount == 0) bitmap->accessed = nullptr;
    return LTKIT_SUCCESS;
}

// Returns the number of bytes copied on success, not LTKIT_SUCCESS, so callers must treat a
// positive result as good.
int GetBitmapRow(BitmapRecord* bitmap, std::uint8_t* buffer, std::int32_t row, std::uint32_t bytes) {
    const int status = CheckHoldsImage(bitmap);
    if (status != LTKIT_SUCCESS) return status;
    if (buffer == nullptr || bytes == 0) return LTKIT_ERROR_INVALID_PARAMETER;
    LockedDib dib(bitmap->dib);
    if (!dib.ok()) return LTKIT_ERROR_NO_MEMORY;
    const ImageRef image = dib.view();
    if (row < 0 || row >= image.height) return LTKIT_ERROR_INVALID_PARAMETER;
    const std::uint32_t stride = StrideOf(image.width, image.bitsPerPixel);
    // The copy stops at the end of the row: with a stride of 32, a request for 20 bytes copies 20
    // and one for 100 copies 32.
    const std::uint32_t n = bytes < stride ? bytes : stride;
    std::memcpy(buffer, image.Row(row), n);
    return static_cast<int>(n);
}

int ConvertRecord(BitmapRecord* bitmap, int bitsPerPixel) {
    const int held = CheckHoldsImage(bitmap);
    if (held != LTKIT_SUCCESS) return held;
    // Attaching the result replaces the block that accessed points into, so an open access has to
    // end first.
    if (bitmap->accessCount > 0) return LTKIT_ERROR_BITMAP_LOCKED;
    DibBlock converted;
    {
        LockedDib dib(bitmap->dib);
        if (!dib.ok()) return LTKIT_ERROR_NO_MEMORY;
        const ImageRef view = dib.view();
        if (view.bitsPerPixel == bitsPerPixel) return LTKIT_SUCCESS;
        const int status = ConvertImage(view, bitsPerPixel, &converted);
        if (status != LTKIT_SUCCESS) return status;
    }
    AttachBlock(bitmap, std::move(converted));
    return LTKIT_SUCCESS;
}

int ColorResBitmap(BitmapRecord* source, BitmapRecord* destination, std::uint32_t structSize, int bitsPerPixel,
                   std::uint32_t flags, const RGBQUAD* palette, HANDLE userPalette, std::uint32_t colors,
                   LTKIT_CALLBACK callback, void* userData) {
    if (destination == nullptr || CheckRecordSize(structSize) != LTKIT_SUCCESS) return LTKIT_ERROR_INVALID_PARAMETER;
    const int held = CheckHoldsImage(source);
    if (held != LTKIT_SUCCESS) return held;
    if ((flags & ~COLORRES_OTSU) != 0) return LTKIT_ERROR_INVALID_PARAMETER;
    if (palette != nullptr || userPalette != nullptr || colors != 0 || callback != nullptr || userData != nullptr)
        return LTKIT_ERROR_UNSUPPORTED;
    if (source->accessCount > 0) return LTKIT_ERROR_BITMAP_LOCKED;
    DibBlock converted;
    {
        LockedDib dib(source->dib);
        if (!dib.ok()) return LTKIT_ERROR_NO_MEMORY;
        // Unlike ConvertRecord, this does not stop early when the depth already matches, since the
        // destination needs a block of its own.
        const int status = ConvertImage(dib.view(), bitsPerPixel, &converted);
        if (status != LTKIT_SUCCESS) return status;
    }
    // When both records are the same, the check on the source has already covered this. An empty
    // destination has no block that could be in use, so its count is not looked at.
    if (destination != source && HoldsImage(destination) && destination->accessCount > 0) return LTKIT_ERROR_BITMAP_LOCKED;
    AttachBlock(destination, std::move(converted));
    return LTKIT_SUCCESS;
}

// Depth, colour table and resolution are taken over from the source. The caller's block is
// assigned only at the end, so it is unchanged on failure.
int ResizeNearest(const ImageRef& src, std::int32_t width, std::int32_t height, DibBlock* out) {
    if (width <= 0 || height <= 0) return LTKIT_ERROR_INVALID_PARAMETER;
    DibShape shape;
    shape.width = width;
    shape.height = height;
    shape.bitsPerPixel = src.bitsPerPixel;
    shape.paletteSize = src.paletteSize;
    shape.xResolution = src.xResolution;
    shape.yResolution = src.yResolution;
    DibBlock block;
    const int status = block.Create(shape);
    if (status != LTKIT_SUCCESS) return status;
    {
        LockedDib dib(block.Get());
        if (!dib.ok()) return LTKIT_ERROR_NO_MEMORY;
        const MutableImageRef t = dib.image();
        if (src.paletteSize > 0) std::memcpy(t.palette, src.palette, sizeof(RGBQUAD) * src.paletteSize);
        // Zero for depths below 8, where pixels share a byte and go through IndexAt and SetIndex;
        // 8 bits give 1 and 24 bits give 3.
        const int bytes = src.bitsPerPixel / 8;
        for (std::int32_t y = 0; y < height; ++y) {
            // The product is taken in 64 bits because two large 32-bit sizes would overflow. Going
            // from 3 rows to 5, y = 0 to 4 reads rows 0, 0, 1, 1, 2; as y stays below height, sy
            // stays below src.height.
            const auto sy = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * src.height / height);
            const std::uint8_t* s = src.Row(sy);
            std::uint8_t* d = t.Row(y);
            for (std::int32_t x = 0; x < width; ++x) {
                // Columns are chosen as rows are: going from 4 columns to 2 reads columns 0 and 2.
                const auto sx = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * src.width / width);
                if (bytes == 0)
                    SetIndex(d, x, src.bitsPerPixel, IndexAt(s, sx, src.bitsPerPixel));
                else
                    std::memcpy(d + static_cast<std::size_t>(x) * bytes, s + static_cast<std::size_t>(sx) * bytes,
                                static_cast<std::size_t>(bytes));
            }
        }
    }
    *out = std::move(block);
    return LTKIT_SUCCESS;
}

}  // namespace ltkit
