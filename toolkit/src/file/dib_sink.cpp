// Decoding into a toolkit DIB block.
#include "file/dib_sink.h"

#include <cstring>
#include <utility>
#include <new>

#include "ltkit.h"

namespace ltkit {

namespace {

// Turns the header a decoder announces into an allocated, locked DIB and hands out its rows for
// filling. The size check and the allocation both start from the shape built here, so they judge
// the same dimensions and palette. Row gives null until Begin has succeeded and again after
// Finish, which unlocks the block and moves it to the caller.
DibShape ShapeOf(const ImageHeader& header) {
    DibShape shape;
    shape.width = header.width;
    shape.height = header.height;
    shape.bitsPerPixel = header.bitsPerPixel;
    // A palette depth without colours reads as the gray ramp of that depth.
    const bool ramp = header.bitsPerPixel <= 8 && header.paletteSize <= 0;
    shape.paletteSize = header.bitsPerPixel > 8 ? 0 : ramp ? 1 << header.bitsPerPixel : header.paletteSize;
    shape.xResolution = header.xResolution;
    shape.yResolution = header.yResolution;
    return shape;
}

}  // namespace

int CheckImageHeader(const ImageHeader& header) { return CheckShape(ShapeOf(header)); }

int DibSink::Begin(const ImageHeader& header) {
    if (lock_) return LTKIT_FAILURE;  // one image per sink
    const DibShape shape = ShapeOf(header);
    const int status = block_.Create(shape);
    if (status != LTKIT_SUCCESS) return status;
    lock_.reset(new (std::nothrow) LockedDib(block_.Get()));
    if (!lock_ || !lock_->ok()) {
        // The lock goes first, since it was taken on the block that the next line drops; the sink
        // is then empty again.
        lock_.reset();
        block_ = DibBlock();
        return LTKIT_ERROR_NO_MEMORY;
    }
    image_ = lock_->image();
    if (header.bitsPerPixel <= 8 && header.paletteSize <= 0) {
        // At 4 bits the 16 entries step by 17, from 0 to 255; at 1 bit they are 0 and 255.
        for (int i = 0; i < shape.paletteSize; ++i) {
            const auto v = static_cast<BYTE>(i * 255 / (shape.paletteSize - 1));
            image_.palette[i] = RGBQUAD{v, v, v, 0};
        }
    } else if (shape.paletteSize > 0) {
        std::memcpy(image_.palette, header.palette, sizeof(RGBQUAD) * shape.paletteSize);
    }
    return LTKIT_SUCCESS;
}

std::uint8_t* DibSink::Row(std::int32_t y) {
    if (!lock_ || y < 0 || y >= image_.height) return nullptr;
    return image_.Row(y);
}

DibBlock DibSink::Finish() {
    lock_.reset();
    return std::move(block_);
}

}  // namespace ltkit
