// The contract between the file module and its codecs: one codec per format, each in its
// own file under codecs/, listed once in the codec table. Codecs see memory and handles,
// never bitmap records: the file module turns records into views and sinks. A codec answers
// every failure it sees with a status, but may let std::bad_alloc out of describe, decode and
// encode: the file module calls them through GuardStatus (kernel/status_guard.h), which
// makes it LTKIT_ERROR_NO_MEMORY before the status decides what is cleaned up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winapi.h"
#include "zqfilecache/file_keyed_cache.h"

namespace ltkit {

// A whole input file in memory; identity names the file and its version when it was read
// from one (codecs may remember facts about it between calls).
struct ByteSpan {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const zqfilecache::FileIdentity* identity = nullptr;
};

// Size and depth of one image. bitsPerPixel is always one a DIB holds: 1, 4 or 8 with a
// palette (gray images get a gray palette), 24 (BGR) or 32 (BGRA).
struct ImageHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerPixel = 0;
    int paletteSize = 0;          // entries used in palette (1, 4, 8 bits)
    RGBQUAD palette[256] = {};
    std::int32_t xResolution = 0; // dots per inch, 0 when the file gives none
    std::int32_t yResolution = 0;
};

// What L_FileInfo reports of one page; the depth is the depth that loading at 0 delivers.
struct FileDescription {
    ImageHeader image;
    int pageCount = 1;
    int formatCode = 0;           // the save format code closest to the file's format
    int compression = 0;          // codec-specific, informational
};

// Where a decoder puts its pixels. Begin() allocates (checking the size limit first) and
// returns a status; Row(y) then gives row y counted from the top, in DIB layout (BGR
// order, rows padded to 4 bytes, 1 and 4 bits packed most significant first).
class ImageSink {
public:
    virtual ~ImageSink() = default;
    virtual int Begin(const ImageHeader& header) = 0;
    virtual std::uint8_t* Row(std::int32_t y) = 0;
};

// An image to encode: the header and row y from the top at bits + y * stride.
struct ImageView {
    ImageHeader header;
    const std::uint8_t* bits = nullptr;
    std::ptrdiff_t stride = 0;
    const std::uint8_t* Row(std::int32_t y) const { return bits + y * stride; }
};

// One save request. The file module has opened (or created) the output and positions the
// handle at 0; when appending a page, the file's existing content is still there.
struct SaveRequest {
    HANDLE file = nullptr;
    const ImageView* image = nullptr;
    int formatCode = 0;
    int qualityFactor = 0;        // JPEG: 1..255, more compression as it grows; 0 default
    int page = 1;                 // page to write; 1 starts a new file, more appends
    bool append = false;          // the file already holds pages of this format to keep
};

// Decompression bombs: whether `dataBytes` of coded data can decode to `decodedBytes` with a
// coding that expands by at most `maxRatio`. A decoder refuses a file whose data cannot hold
// its declared image before it takes the image's memory. Images of up to 64 KiB always pass.
inline bool DataCanHold(std::uint64_t dataBytes, std::uint64_t decodedBytes, std::uint64_t maxRatio) {
    constexpr std::uint64_t kAlwaysDecodable = std::uint64_t{1} << 16;
    return decodedBytes <= kAlwaysDecodable || (decodedBytes - 1) / maxRatio < dataBytes;
}

struct Codec {
    const char* name;
    // True when the first bytes of a file are of this format.
    bool (*sniff)(const std::uint8_t* head, std::size_t size);
    // Describes page `page` (from 1). Returns a status; LTKIT_ERROR_PAGE_NOT_FOUND past the last.
    int (*describe)(ByteSpan file, int page, FileDescription* out);
    // Decodes page `page` into the sink at the file's own depth.
    int (*decode)(ByteSpan file, int page, ImageSink& sink);
    // Encodes into the request's file; null for a format the toolkit only reads.
    int (*encode)(const SaveRequest& request);
    // Format codes this codec writes, ending with FORMAT_NONE.
    const int* writes;
};

}  // namespace ltkit
