// Delivery of a DIB block into a caller's buffer.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "frame/copy_dib.h"

namespace {

HGLOBAL BlockOf(std::size_t size, unsigned char fill) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (size != 0) {
        std::memset(GlobalLock(block), fill, size);
        GlobalUnlock(block);
    }
    return block;
}

TEST(CopyDibToCallerTest, ABufferExactlyAsLargeAsTheBlockReceivesIt) {
    HGLOBAL block = BlockOf(1000, 0x5A);
    std::vector<unsigned char> buffer(1000, 0);
    EXPECT_EQ(zq::CopyDibToCaller(block, buffer.data(), 1000), FCNV_OK);
    EXPECT_EQ(buffer, std::vector<unsigned char>(1000, 0x5A));
    GlobalFree(block);
}

TEST(CopyDibToCallerTest, RefusalsLeaveTheBufferUntouched) {
    HGLOBAL freed = BlockOf(10, 1);
    GlobalFree(freed);
    HGLOBAL empty = BlockOf(0, 0);
    HGLOBAL large = BlockOf(1000, 0x5A);
    struct Case {
        const char* what;
        HGLOBAL block;
        std::uint32_t bufferSize;
    };
    // An empty block holds no DIB: delivering nothing as success would leave the host
    // reading a bitmap that is not there.
    const Case cases[] = {
        {"one byte too small", large, 999},
        {"empty block", empty, 1000},
        {"freed block", freed, 1000},
        {"null block", nullptr, 1000},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> buffer(1000, 0xEE);
        EXPECT_EQ(zq::CopyDibToCaller(c.block, buffer.data(), c.bufferSize), FCNV_E_BUFFER) << c.what;
        EXPECT_EQ(buffer, std::vector<unsigned char>(1000, 0xEE)) << c.what;
    }
    EXPECT_EQ(GlobalSize(large), 1000u) << "the block is the caller's to free";
    GlobalFree(large);
    GlobalFree(empty);
}

}  // namespace
