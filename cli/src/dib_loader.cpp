#include "dib_loader.h"

#include <algorithm>
#include <memory>
#include <new>

#include "ZqPmFcnvDibSize.h"
#include "dib_layout.h"

namespace fcnv {

namespace {

constexpr std::uint64_t kFirstGuess = 64 * 1024;   // when the query gives no usable size
constexpr int kAttempts = 4;                       // the estimate, the deepest, then doublings
constexpr std::uint64_t kLargestBuffer = ZQPMFCNV_MAX_DIB_BYTES;  // the library delivers no more

// Calls one delivering slot with buffers of growing size until the bitmap fits: first the
// estimate, then the size at the deepest depth a DIB has, then doublings of that. The buffer
// is left uninitialised, so that the pages of memory the library does not fill (all of them
// when it refuses the image) are never touched; only the delivered bytes are kept.
template <typename Deliver>
LoadOutcome DeliverGrowing(std::uint64_t size, std::uint64_t deepest, const char* operation, Deliver deliver) {
    LoadOutcome outcome;
    outcome.operation = operation;
    size = std::clamp<std::uint64_t>(size, sizeof(std::uint32_t) * 16, kLargestBuffer);
    std::unique_ptr<std::uint8_t[]> buffer;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
        if (!buffer) {
            outcome.problem = "out of memory for a buffer of " + std::to_string(size) + " bytes";
            return outcome;
        }
        outcome.result = deliver(buffer.get(), static_cast<std::uint32_t>(size));
        if (outcome.result != FCNV_E_BUFFER || size == kLargestBuffer) break;
        buffer.reset();
        size = std::min(std::max(size * 2, deepest), kLargestBuffer);
    }
    if (outcome.result != FCNV_OK) return outcome;
    const std::size_t used = DibByteSize(buffer.get(), static_cast<std::size_t>(size));
    if (used == 0) {
        outcome.problem = std::string(operation) + " delivered a bitmap whose header does not describe it";
        return outcome;
    }
    try {
        outcome.dib.assign(buffer.get(), buffer.get() + used);
    } catch (const std::bad_alloc&) {
        outcome.problem = "out of memory for a bitmap of " + std::to_string(used) + " bytes";
    }
    return outcome;
}

}  // namespace

LoadOutcome LoadDib(IImgFcnv& object, const LoadRequest& request) {
    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    const bool chosenPage = request.page > 0;
    const FcnvResult info = chosenPage
                                ? object.GetImageInfoEx(request.path.c_str(), &width, &height, &bits, &pages, request.page)
                                : object.GetImageInfo(request.path.c_str(), &width, &height, &bits, &pages);
    if (info != FCNV_OK) {
        LoadOutcome outcome;
        outcome.result = info;
        outcome.operation = chosenPage ? "GetImageInfoEx" : "GetImageInfo";
        return outcome;
    }
    // A page described but past what any load delivers (the library's own PDF reader
    // describes a page's image of any size): said as such, before a buffer is taken.
    const bool depth = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    if (depth && width > 0 && height > 0 && ZqPmFcnvDibBufferSize(width, height, bits) == 0) {
        LoadOutcome outcome;
        outcome.operation = chosenPage ? "GetImageInfoEx" : "GetImageInfo";
        outcome.problem = std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
                          std::to_string(bits) +
                          " bits per pixel: too large (no bitmap of more than 1 GiB, or " +
                          "with a side of more than 262144 pixels, is loaded)";
        return outcome;
    }
    std::uint64_t size = EstimateDibSize(width, height, request.bitsPerPixel != 0 ? request.bitsPerPixel : bits);
    if (size == 0) size = kFirstGuess;
    const std::uint64_t deepest = EstimateDibSize(width, height, 32);

    if (!chosenPage || request.page == 1) {
        object.SetLoadBitsPerPixel(request.bitsPerPixel);
        return DeliverGrowing(size, deepest, "LoadImageFile", [&](std::uint8_t* buffer, std::uint32_t bytes) {
            return object.LoadImageFile(request.path.c_str(), buffer, bytes);
        });
    }

    // A later page: open the file page by page. Opening delivers page 1 as well, which is not
    // wanted here: a small buffer makes that delivery answer -4, and the file is open all the same.
    LoadOutcome opened;
    opened.operation = "OpenPageFile";
    std::uint8_t firstPage[64];
    opened.result = object.OpenPageFile(request.path.c_str(), firstPage, sizeof firstPage);
    if (opened.result != FCNV_OK && opened.result != FCNV_E_BUFFER) {
        object.ClosePageFile();
        return opened;
    }
    LoadOutcome page = DeliverGrowing(size, deepest, "LoadPage", [&](std::uint8_t* buffer, std::uint32_t bytes) {
        return object.LoadPage(request.page, buffer, bytes);
    });
    object.ClosePageFile();
    return page;
}

}  // namespace fcnv
