// Compiled on its own, with every warning an error, by tests/header/CMakeLists.txt: the public
// header must stand alone in each language version a host may use, and its constant
// helpers must give the sizes a delivered DIB really has.
#include "ZqPmFcnv.h"

static_assert(ZQPMFCNV_VERSION == ZQPMFCNV_VERSION_MAJOR * 10000 + ZQPMFCNV_VERSION_MINOR * 100 + ZQPMFCNV_VERSION_PATCH,
              "the version number is made of its parts");
static_assert(sizeof(ZQPMFCNV_VERSION_STRING) >= 6, "the version string reads MAJOR.MINOR.PATCH");

// Rows padded to 32 bits, one colour table entry of 4 bytes per level up to 8 bits.
static_assert(ZqPmFcnvDibRowBytes(13, 1) == 4 && ZqPmFcnvDibRowBytes(33, 1) == 8, "1-bit rows");
static_assert(ZqPmFcnvDibRowBytes(3, 24) == 12 && ZqPmFcnvDibRowBytes(5, 24) == 16, "24-bit rows");
static_assert(ZqPmFcnvDibBufferSize(13, 7, 1) == 40 + 8 + 4 * 7, "1 bit: two colours");
static_assert(ZqPmFcnvDibBufferSize(13, 7, 4) == 40 + 64 + 8 * 7, "4 bits: sixteen colours");
static_assert(ZqPmFcnvDibBufferSize(13, 7, 8) == 40 + 1024 + 16 * 7, "8 bits: 256 colours");
static_assert(ZqPmFcnvDibBufferSize(13, 7, 24) == 40 + 40 * 7, "24 bits: no table");
static_assert(ZqPmFcnvDibBufferSize(13, 7, 32) == 40 + 52 * 7, "32 bits: no table, no masks");

// Sizes the library never delivers.
static_assert(ZqPmFcnvDibBufferSize(0, 7, 24) == 0 && ZqPmFcnvDibBufferSize(7, -1, 24) == 0, "empty");
static_assert(ZqPmFcnvDibBufferSize(7, 7, 16) == 0 && ZqPmFcnvDibBufferSize(7, 7, 0) == 0, "other depths");
static_assert(ZqPmFcnvDibBufferSize(262144, 1, 1) != 0 && ZqPmFcnvDibBufferSize(262145, 1, 1) == 0, "widest");
static_assert(ZqPmFcnvDibBufferSize(1, 262144, 1) != 0 && ZqPmFcnvDibBufferSize(1, 262145, 1) == 0, "tallest");
// The 1 GiB limit: 16384 x 16383 at 32 bits fits (header and rows 40 bytes short of 2^30
// plus 64 KiB), one more row passes it.
static_assert(ZqPmFcnvDibBufferSize(16384, 16383, 32) == 40 + std::uint64_t{65536} * 16383, "largest colour page");
static_assert(ZqPmFcnvDibBufferSize(16384, 16384, 32) == 0, "one row too many");
static_assert(ZqPmFcnvDibBufferSize(32768, 32767, 8) == 40 + 1024 + std::uint64_t{32768} * 32767, "gray");

int main() {
    // The interface's slot types are usable from plain code.
    IImgFcnv* object = nullptr;
    PFN_CreateImgFcnvClass factory = nullptr;
    return object == nullptr && factory == nullptr && FCNV_OK == 0 ? 0 : 1;
}
