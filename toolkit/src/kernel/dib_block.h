// A packed DIB in a movable global memory block of the platform layer: 40-byte header,
// colour table and bottom-up rows padded to 4 bytes. The toolkit's bitmaps live in such a
// block so that L_ChangeToDIB can hand it over without copying a pixel.
#pragma once

#include <cstdint>

#include "kernel/image_ref.h"
#include "winapi.h"

namespace ltkit {

struct DibShape {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerPixel = 0;          // 1, 4, 8, 24, 32
    int paletteSize = 0;           // 0 for 24 and 32; 1 .. 2^bits otherwise
    std::int32_t xResolution = 0;  // dots per inch
    std::int32_t yResolution = 0;
};

// Status of a shape: LTKIT_SUCCESS, LTKIT_ERROR_BITS_PER_PIXEL, LTKIT_ERROR_INVALID_PARAMETER or
// LTKIT_ERROR_IMAGE_TOO_LARGE (the size limit of ltkit.h).
int CheckShape(const DibShape& shape);

std::uint32_t StrideOf(std::int32_t width, int bitsPerPixel);

// Owns one block; frees it unless released.
class DibBlock {
public:
    DibBlock() = default;
    explicit DibBlock(HGLOBAL adopted) : handle_(adopted) {}
    DibBlock(const DibBlock&) = delete;
    DibBlock& operator=(const DibBlock&) = delete;
    DibBlock(DibBlock&& other) noexcept : handle_(other.Release()) {}
    DibBlock& operator=(DibBlock&& other) noexcept;
    ~DibBlock();

    // Allocates a zeroed block for the shape and writes its header (palette entries zero).
    int Create(const DibShape& shape);
    HGLOBAL Get() const { return handle_; }
    HGLOBAL Release() {
        HGLOBAL h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    HGLOBAL handle_ = nullptr;
};

// Keeps a block locked while in scope and gives its parts.
class LockedDib {
public:
    explicit LockedDib(HGLOBAL block);
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;
    ~LockedDib();

    bool ok() const { return base_ != nullptr; }
    BITMAPINFOHEADER* header() const { return reinterpret_cast<BITMAPINFOHEADER*>(base_); }
    MutableImageRef image() const { return image_; }
    ImageRef view() const;

private:
    HGLOBAL block_;
    std::uint8_t* base_ = nullptr;
    MutableImageRef image_;
};

}  // namespace ltkit
