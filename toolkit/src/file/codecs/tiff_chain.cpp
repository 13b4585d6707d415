#include "ltkit/status.h"

#include "file/codecs/tiff_chain.h"

#include <unordered_set>

namespace ltkit {
namespace {

class ByteReader {
public:
    ByteReader(ByteSpan file, bool bigEndian) : file_(file), bigEndian_(bigEndian) {}

    // False when the bytes lie outside the file.
    bool Read(std::uint64_t offset, int bytes, std::uint64_t* value) const {
        if (offset > file_.size || static_cast<std::uint64_t>(bytes) > file_.size - offset) return false;
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::uint64_t byte = file_.data[offset + static_cast<std::uint64_t>(bigEndian_ ? i : bytes - 1 - i)];
            v = (v << 8) | byte;
        }
        *value = v;
        return true;
    }

private:
    ByteSpan file_;
    bool bigEndian_;
};

}  // namespace

int WalkTiffDirectoryChain(ByteSpan file, std::vector<std::uint64_t>* offsets) {
    offsets->clear();
    if (file.data == nullptr || file.size < 8) return LTKIT_ERROR_FILE_FORMAT;
    const bool bigEndian = file.data[0] == 'M';
    if (file.data[0] != file.data[1] || (file.data[0] != 'I' && file.data[0] != 'M')) return LTKIT_ERROR_FILE_FORMAT;
    const ByteReader reader(file, bigEndian);
    std::uint64_t magic = 0;
    reader.Read(2, 2, &magic);
    const bool big = magic == 43;
    if (magic != 42 && !big) return LTKIT_ERROR_FILE_FORMAT;
    // Classic: 2-byte entry count, 12-byte entries, 4-byte link. BigTIFF: 8, 20, 8.
    const int countBytes = big ? 8 : 2;
    const std::uint64_t entryBytes = big ? 20 : 12;
    const int linkBytes = big ? 8 : 4;
    std::uint64_t next = 0;
    if (!reader.Read(big ? 8 : 4, linkBytes, &next)) return LTKIT_ERROR_FILE_CORRUPT;

    std::unordered_set<std::uint64_t> seen;
    while (next != 0) {
        if (!seen.insert(next).second) return LTKIT_ERROR_FILE_CORRUPT;
        std::uint64_t entries = 0;
        if (!reader.Read(next, countBytes, &entries)) return LTKIT_ERROR_FILE_CORRUPT;
        if (entries > (file.size - next) / entryBytes) return LTKIT_ERROR_FILE_CORRUPT;
        const std::uint64_t link = next + static_cast<std::uint64_t>(countBytes) + entries * entryBytes;
        std::uint64_t following = 0;
        if (!reader.Read(link, linkBytes, &following)) return LTKIT_ERROR_FILE_CORRUPT;
        offsets->push_back(next);
        next = following;
    }
    return offsets->empty() ? LTKIT_ERROR_FILE_CORRUPT : LTKIT_SUCCESS;
}

}  // namespace ltkit
