// Allocation, header and locking of the DIB blocks that hold bitmaps.
#include "kernel/dib_block.h"

#include <cstring>

#include "ltkit.h"
#include "zqdib/dib.h"

namespace ltkit {

// Creates packed DIB blocks and exposes their parts while locked. Create validates the shape,
// allocates and writes the header; LockedDib later derives the palette, the row addresses and the
// stride from that header alone, so the two must agree on the layout. DibBlock owns the handle,
// whereas LockedDib holds just a lock, so the block must outlive it.
static_assert(zqdib::kMaxDibBytes == LTKIT_MAX_DIB_BYTES, "one size limit for the toolkit and zqdib");
static_assert(zqdib::kMaxDimension == LTKIT_MAX_DIMENSION, "one size limit for the toolkit and zqdib");

std::uint32_t StrideOf(std::int32_t width, int bitsPerPixel) {
    return static_cast<std::uint32_t>(zqdib::RowStride(width, bitsPerPixel));
}

// Checks the palette against the depth before the size limits, so a 24-bit shape with a palette
// fails as an invalid parameter whatever its dimensions.
int CheckShape(const DibShape& s) {
    switch (s.bitsPerPixel) {
    case 1: case 4: case 8:
        if (s.paletteSize < 1 || s.paletteSize > (1 << s.bitsPerPixel)) return LTKIT_ERROR_INVALID_PARAMETER;
        break;
    case 24: case 32:
        if (s.paletteSize != 0) return LTKIT_ERROR_INVALID_PARAMETER;
        break;
    default:
        return LTKIT_ERROR_BITS_PER_PIXEL;
    }
    switch (zqdib::CheckImageSize(s.width, s.height, s.bitsPerPixel, s.paletteSize)) {
    case zqdib::Status::Ok: return LTKIT_SUCCESS;
    case zqdib::Status::TooLarge: return LTKIT_ERROR_IMAGE_TOO_LARGE;
    default: return LTKIT_ERROR_INVALID_PARAMETER;
    }
}

DibBlock& DibBlock::operator=(DibBlock&& other) noexcept {
    // Without this test, assigning a block to itself would free the memory it is meant to keep.
    if (this != &other) {
        if (handle_ != nullptr) GlobalFree(handle_);
        handle_ = other.Release();
    }
    return *this;
}

DibBlock::~DibBlock() {
    if (handle_ != nullptr) GlobalFree(handle_);
}

int DibBlock::Create(const DibShape& shape) {
    const int status = CheckShape(shape);
    if (status != LTKIT_SUCCESS) return status;
    const std::uint64_t bytes = zqdib::PackedDibSize(shape.width, shape.height, shape.bitsPerPixel, shape.paletteSize);
    // GHND gives movable, zeroed memory, so palette entries, pixels and row padding all start at
    // 0.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(bytes));
    if (block == nullptr) return LTKIT_ERROR_NO_MEMORY;
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    if (header == nullptr) {
        GlobalFree(block);
        return LTKIT_ERROR_NO_MEMORY;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = shape.width;
    header->biHeight = shape.height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(shape.bitsPerPixel);
    header->biCompression = BI_RGB;
    header->biSizeImage = StrideOf(shape.width, shape.bitsPerPixel) * static_cast<std::uint32_t>(shape.height);
    header->biXPelsPerMeter = zqdib::DpiToPelsPerMeter(shape.xResolution);
    header->biYPelsPerMeter = zqdib::DpiToPelsPerMeter(shape.yResolution);
    header->biClrUsed = static_cast<DWORD>(shape.paletteSize);
    header->biClrImportant = 0;
    GlobalUnlock(block);
    // The old block goes only once the new one is complete, so a failed Create leaves the present
    // contents in place.
    if (handle_ != nullptr) GlobalFree(handle_);
    handle_ = block;
    return LTKIT_SUCCESS;
}

LockedDib::LockedDib(HGLOBAL block) : block_(block) {
    // A null block leaves base_ null: ok() is then false and the destructor unlocks nothing.
    if (block == nullptr) return;
    auto* base = static_cast<std::uint8_t*>(GlobalLock(block));
    if (base == nullptr) return;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(base);
    base_ = base;
    image_.width = h->biWidth;
    image_.height = h->biHeight;
    image_.bitsPerPixel = h->biBitCount;
    // The count is taken literally, as Create writes it; a 0 here means no palette, not a full
    // one.
    image_.paletteSize = static_cast<int>(h->biClrUsed);
    image_.palette = reinterpret_cast<RGBQUAD*>(base + sizeof(BITMAPINFOHEADER));
    // Held as a signed value because it is negated below.
    const std::ptrdiff_t stride = StrideOf(h->biWidth, h->biBitCount);
    std::uint8_t* rows = base + sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * h->biClrUsed;
    // Rows are stored bottom-up, so the top row is the last one. With height 3 and stride 8, top
    // is rows + 16 and Row(2) steps back to rows + 0.
    image_.top = rows + (h->biHeight - 1) * stride;
    image_.stride = -stride;
}

LockedDib::~LockedDib() {
    if (base_ != nullptr) GlobalUnlock(block_);
}

ImageRef LockedDib::view() const {
    // Const() sets both resolutions to 0, so they are filled in from the header, converted to dots
    // per inch.
    ImageRef r = image_.Const();
    r.xResolution = zqdib::PelsPerMeterToDpi(header()->biXPelsPerMeter);
    r.yResolution = zqdib::PelsPerMeterToDpi(header()->biYPelsPerMeter);
    return r;
}

bool PaletteIsGray(const RGBQUAD* palette, int size) {
    for (int i = 0; i < size; ++i)
        if (palette[i].rgbRed != palette[i].rgbGreen || palette[i].rgbGreen != palette[i].rgbBlue) return false;
    // An empty palette does not count as gray.
    return size > 0;
}

bool PaletteIsGrayRamp(const RGBQUAD* palette, int size, int bits) {
    if (bits > 8 || size != (1 << bits)) return false;
    const int top = size - 1;
    for (int i = 0; i < size; ++i) {
        // At 4 bits entry 1 must be 17; at 8 bits entry i must be i.
        const int v = i * 255 / top;
        if (palette[i].rgbRed != v || palette[i].rgbGreen != v || palette[i].rgbBlue != v) return false;
    }
    return true;
}

}  // namespace ltkit
