// The image sink that decoders fill: a DIB block of the toolkit, allocated once the
// decoder knows the image's shape and checked against the size limit first.
#pragma once

#include <memory>

#include "file/codec.h"
#include "kernel/dib_block.h"

namespace ltkit {

// The status Begin gives a header before it allocates: the size limit's verdict.
int CheckImageHeader(const ImageHeader& header);

class DibSink final : public ImageSink {
public:
    int Begin(const ImageHeader& header) override;
    std::uint8_t* Row(std::int32_t y) override;
    // Ends decoding and gives the block (empty when Begin was never called successfully).
    DibBlock Finish();

private:
    DibBlock block_;
    std::unique_ptr<LockedDib> lock_;
    MutableImageRef image_;
};

}  // namespace ltkit
