// The directory chain of a TIFF file's bytes, to rewrite its links in place: tests of
// files whose pages change order while every directory stays where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zqsupport {

// A TIFF file's bytes in either byte order, classic or BigTIFF: each directory's offset
// and where its link to the next one is (at most 100 000 directories are followed).
class TiffChainBytes {
public:
    explicit TiffChainBytes(const std::string& bytes) : bytes_(bytes) {
        if (bytes_.size() < 16) return;
        little_ = bytes_.front() == 'I';
        big_ = Get(2, 2) == 43;
        const std::size_t linkSize = big_ ? 8 : 4;
        for (std::uint64_t at = Get(HeaderLink(), linkSize); at != 0 && directories_.size() < 100000;
             at = Get(LinkOf(at), linkSize))
            directories_.push_back(at);
    }
    const std::vector<std::uint64_t>& Directories() const { return directories_; }
    // The same bytes with the directories chained in `order` (indexes into Directories()).
    std::string Chained(const std::vector<std::size_t>& order) const {
        TiffChainBytes out(*this);
        const std::size_t linkSize = big_ ? 8 : 4;
        out.Put(HeaderLink(), linkSize, directories_[order.front()]);
        for (std::size_t i = 0; i < order.size(); ++i)
            out.Put(LinkOf(directories_[order[i]]), linkSize,
                    i + 1 < order.size() ? directories_[order[i + 1]] : 0);
        return out.bytes_;
    }

private:
    std::size_t HeaderLink() const { return big_ ? 8 : 4; }
    std::size_t LinkOf(std::uint64_t directory) const {
        const auto at = static_cast<std::size_t>(directory);
        return big_ ? at + 8 + 20 * static_cast<std::size_t>(Get(at, 8))
                    : at + 2 + 12 * static_cast<std::size_t>(Get(at, 2));
    }
    std::uint64_t Get(std::size_t at, std::size_t n) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes_.at(at + (little_ ? n - 1 - i : i)));
            value = value << 8 | byte;
        }
        return value;
    }
    void Put(std::size_t at, std::size_t n, std::uint64_t value) {
        for (std::size_t i = 0; i < n; ++i)
            bytes_.at(at + (little_ ? i : n - 1 - i)) = static_cast<char>(value >> (8 * i) & 0xFF);
    }

    std::string bytes_;
    bool little_ = true;
    bool big_ = false;
    std::vector<std::uint64_t> directories_;
};

}  // namespace zqsupport
