#include "ltkit/status.h"

#include "file/codecs/tiff_chain.h"

#include <unordered_set>

namespace ltkit {
namespace {

// False when the bytes lie outside the file.
bool ReadValue(ByteSpan file, bool bigEndian, std::uint64_t offset, int bytes, std::uint64_t* value) {
    // Subtracting after the first test avoids offset + bytes, which could wrap for a huge 64-bit
    // offset.
    if (offset > file.size || static_cast<std::uint64_t>(bytes) > file.size - offset) return false;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        // Most significant byte first: little-endian 2A 00 is taken as 00, then 2A, giving 42.
        const std::uint64_t byte = file.data[offset + static_cast<std::uint64_t>(bigEndian ? i : bytes - 1 - i)];
        v = (v << 8) | byte;
    }
    *value = v;
    return true;
}

}  // namespace

int ReadTiffChainHead(ByteSpan file, TiffChainLayout* layout, std::uint64_t* first) {
    if (file.data == nullptr || file.size < 8) return LTKIT_ERROR_FILE_FORMAT;
    if (file.data[0] != file.data[1] || (file.data[0] != 'I' && file.data[0] != 'M')) return LTKIT_ERROR_FILE_FORMAT;
    TiffChainLayout l;
    l.bigEndian = file.data[0] == 'M';
    std::uint64_t magic = 0;
    ReadValue(file, l.bigEndian, 2, 2, &magic);
    l.bigTiff = magic == 43;
    if (magic != 42 && !l.bigTiff) return LTKIT_ERROR_FILE_FORMAT;
    // Classic: 2-byte entry count, 12-byte entries, 4-byte link. BigTIFF: 8, 20, 8.
    if (l.bigTiff) {
        l.firstLinkOffset = 8;
        l.linkBytes = 8;
        l.countBytes = 8;
        l.entryBytes = 20;
    }
    // A BigTIFF header needs 16 bytes, so a shorter one passes the size check above but fails
    // here.
    if (!ReadValue(file, l.bigEndian, l.firstLinkOffset, l.linkBytes, first)) return LTKIT_ERROR_FILE_CORRUPT;
    *layout = l;
    return LTKIT_SUCCESS;
}

bool NextTiffDirectory(ByteSpan file, const TiffChainLayout& layout, std::uint64_t directory,
                       std::uint64_t* next) {
    std::uint64_t size = 0;
    if (!TiffDirectorySize(file, layout, directory, &size)) return false;
    const std::uint64_t link = directory + size - static_cast<std::uint64_t>(layout.linkBytes);
    return ReadValue(file, layout.bigEndian, link, layout.linkBytes, next);
}

bool TiffDirectorySize(ByteSpan file, const TiffChainLayout& layout, std::uint64_t directory,
                       std::uint64_t* size) {
    std::uint64_t entries = 0;
    if (!ReadValue(file, layout.bigEndian, directory, layout.countBytes, &entries)) return false;
    if (entries > (file.size - directory) / layout.entryBytes) return false;
    const std::uint64_t link = directory + static_cast<std::uint64_t>(layout.countBytes) + entries * layout.entryBytes;
    if (link > file.size || static_cast<std::uint64_t>(layout.linkBytes) > file.size - link) return false;
    *size = link + static_cast<std::uint64_t>(layout.linkBytes) - directory;
    return true;
}

void EncodeTiffLink(const TiffChainLayout& layout, std::uint64_t value, std::uint8_t* bytes) {
    for (int i = 0; i < layout.linkBytes; ++i) {
        const int shift = 8 * (layout.bigEndian ? layout.linkBytes - 1 - i : i);
        bytes[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

int WalkTiffDirectoryChain(ByteSpan file, std::vector<std::uint64_t>* offsets) {
    offsets->clear();
    TiffChainLayout layout;
    std::uint64_t next = 0;
    const int status = ReadTiffChainHead(file, &layout, &next);
    if (status != LTKIT_SUCCESS) return status;

    std::unordered_set<std::uint64_t> seen;
    while (next != 0) {
        // A repeated offset means a loop, which would otherwise never end.
        if (!seen.insert(next).second) return LTKIT_ERROR_FILE_CORRUPT;
        std::uint64_t following = 0;
        if (!NextTiffDirectory(file, layout, next, &following)) return LTKIT_ERROR_FILE_CORRUPT;
        // Offsets gathered before a failure stay in the vector.
        offsets->push_back(next);
        next = following;
    }
    return offsets->empty() ? LTKIT_ERROR_FILE_CORRUPT : LTKIT_SUCCESS;
}

}  // namespace ltkit
