#include "ltkit/status.h"

#include "file/codecs/tiff_directory_index.h"

#include <atomic>
#include <limits>
#include <vector>

#include "zqfilecache/file_keyed_cache.h"

namespace ltkit {
namespace {

// At most this many remembered offsets per file: longer chains get a longer stride.
constexpr std::size_t kMaxMarks = 65536;
constexpr std::uint64_t kMinStride = 16;
// Shorter chains are walked whole each time: a few hops, and a page file made for one use
// (such as the batch job's) takes no room.
constexpr std::size_t kMinRememberedChain = 64;

struct ChainMarks {
    std::uint64_t stride = kMinStride;
    std::vector<std::uint64_t> marks;   // marks[j]: the directory of page j * stride + 1
    std::vector<std::uint32_t> hashes;  // hashes[j]: of that directory's bytes
    std::uint64_t last = 0;             // the last directory, whose link is 0
    std::uint32_t lastHash = 0;
    int pageCount = 0;

    std::size_t Cost() const {
        return sizeof *this + marks.capacity() * sizeof(std::uint64_t) +
               hashes.capacity() * sizeof(std::uint32_t);
    }
};

// A hash of the bytes of the directory at `directory` (entry count, entries and link);
// false when the directory lies outside the file.
bool HashDirectory(ByteSpan file, const TiffChainLayout& layout, std::uint64_t directory,
                   std::uint32_t* hash) {
    std::uint64_t size = 0;
    if (!TiffDirectorySize(file, layout, directory, &size)) return false;
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (std::uint64_t i = 0; i < size; ++i) {
        h ^= file.data[directory + i];
        h *= 16777619u;
    }
    *hash = h;
    return true;
}

// Goes with the module: a host may unload the toolkit and load it again.
zqfilecache::FileKeyedCache<ChainMarks>& Index() {
    static zqfilecache::FileKeyedCache<ChainMarks> index(32, 8u << 20);
    return index;
}

std::atomic<std::uint64_t>& Answers() {
    static std::atomic<std::uint64_t> answers{0};
    return answers;
}

// What a lookup takes from the remembered marks.
struct Start {
    bool found = false;
    std::uint64_t directory = 0;  // a directory at or before the wanted page's
    std::uint32_t hash = 0;       // of its bytes
    std::uint64_t hops = 0;       // links from it to the wanted page's
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint32_t lastHash = 0;
    int pageCount = 0;
};

// Offset of page `page` from the remembered marks, each step checked: the header still
// names the first directory, the last one and the mark used still hold the bytes they had,
// and every hop lands on a directory inside the file. False when anything disagrees.
bool FromMarks(ByteSpan file, int page, const TiffChainLayout& layout, std::uint64_t first,
               const Start& start, std::uint64_t* offset) {
    if (start.first != first) return false;
    std::uint64_t next = 0;
    std::uint32_t hash = 0;
    if (!NextTiffDirectory(file, layout, start.last, &next) || next != 0) return false;
    if (!HashDirectory(file, layout, start.last, &hash) || hash != start.lastHash) return false;
    if (page < 1 || page > start.pageCount) return true;
    if (!HashDirectory(file, layout, start.directory, &hash) || hash != start.hash) return false;
    std::uint64_t directory = start.directory;
    for (std::uint64_t hop = 0; hop < start.hops; ++hop) {
        if (!NextTiffDirectory(file, layout, directory, &next) || next == 0) return false;
        directory = next;
    }
    if (!NextTiffDirectory(file, layout, directory, &next)) return false;
    *offset = directory;
    return true;
}

void Remember(ByteSpan file, const TiffChainLayout& layout, const std::vector<std::uint64_t>& chain) {
    if (chain.size() < kMinRememberedChain ||
        chain.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return;
    Index().Update(*file.identity, [&](ChainMarks& entry) {
        std::uint64_t stride = kMinStride;
        while (chain.size() / stride >= kMaxMarks) stride *= 2;
        entry.stride = stride;
        entry.marks.clear();
        entry.hashes.clear();
        for (std::size_t i = 0; i < chain.size(); i += static_cast<std::size_t>(stride)) {
            std::uint32_t hash = 0;
            HashDirectory(file, layout, chain[i], &hash);  // the walk found every directory inside
            entry.marks.push_back(chain[i]);
            entry.hashes.push_back(hash);
        }
        entry.marks.shrink_to_fit();
        entry.hashes.shrink_to_fit();
        entry.last = chain.back();
        HashDirectory(file, layout, entry.last, &entry.lastHash);
        entry.pageCount = static_cast<int>(chain.size());
    });
}

}  // namespace

int FindTiffDirectory(ByteSpan file, int page, TiffChainLayout* layout, std::uint64_t* offset,
                      int* pageCount) {
    std::uint64_t first = 0;
    int status = ReadTiffChainHead(file, layout, &first);
    if (status != LTKIT_SUCCESS) return status;

    if (file.identity != nullptr) {
        const Start start = Index().Read(*file.identity, Start{}, [page](const ChainMarks& entry) {
            Start s;
            s.found = true;
            s.first = entry.marks.front();
            s.last = entry.last;
            s.lastHash = entry.lastHash;
            s.pageCount = entry.pageCount;
            if (page >= 1 && page <= entry.pageCount) {
                const auto index = static_cast<std::uint64_t>(page - 1);
                s.directory = entry.marks[static_cast<std::size_t>(index / entry.stride)];
                s.hash = entry.hashes[static_cast<std::size_t>(index / entry.stride)];
                s.hops = index % entry.stride;
            }
            return s;
        });
        if (start.found) {
            if (FromMarks(file, page, *layout, first, start, offset)) {
                Answers().fetch_add(1, std::memory_order_relaxed);
                *pageCount = start.pageCount;
                return page >= 1 && page <= start.pageCount ? LTKIT_SUCCESS : LTKIT_ERROR_PAGE_NOT_FOUND;
            }
            Index().Forget(*file.identity);
        }
    }

    std::vector<std::uint64_t> chain;
    status = WalkTiffDirectoryChain(file, &chain);
    if (status != LTKIT_SUCCESS) return status;
    *pageCount = static_cast<int>(chain.size());
    if (file.identity != nullptr) Remember(file, *layout, chain);
    if (page < 1 || page > *pageCount) return LTKIT_ERROR_PAGE_NOT_FOUND;
    *offset = chain[static_cast<std::size_t>(page - 1)];
    return LTKIT_SUCCESS;
}

void ClearTiffDirectoryIndex() { Index().Clear(); }

std::uint64_t TiffDirectoryIndexAnswers() { return Answers().load(std::memory_order_relaxed); }

}  // namespace ltkit
