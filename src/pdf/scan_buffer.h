// A block of the file that the PDF reader has open, so that the scanner's 16-byte steps and
// the re-reading of found dictionaries are served from memory. It delivers exactly what a
// read at the same offset would: the file's bytes, and nothing past the end of the file.
#pragma once

#include <cstdint>
#include <memory>

namespace zq {

class ScanBuffer {
public:
    static constexpr std::uint32_t kBlockSize = 16 * 1024;
    // After a jump (a skipped stream) the text that follows is usually short: refills start
    // small and double while the scan reads on from the end of the block.
    static constexpr std::uint32_t kFirstRefill = 1024;

    // Forgets the block (the file was opened or closed).
    void Reset() {
        m_start = 0;
        m_length = 0;
        m_lastAsked = 0;
        m_valid = false;
        m_endOfFile = false;
    }

    // Storage for a refill of kBlockSize bytes; null when no memory can be had, and the
    // caller then reads directly.
    std::uint8_t* Storage();
    // How many bytes a refill at offset reads: kFirstRefill after a jump, twice the last
    // refill (up to kBlockSize) when the scan goes on from the end of the block.
    std::uint32_t RefillSize(std::uint64_t offset) const;
    // Records what a refill read: length bytes at start (fewer than asked: the file ends).
    void Filled(std::uint64_t start, std::uint32_t length, std::uint32_t asked);

    // Whether a read of count bytes at offset can be answered from the block: it lies
    // inside the block, or the block holds the end of the file and the read starts in it
    // or after it.
    bool Answers(std::uint64_t offset, std::uint32_t count) const;
    // The bytes held at offset and how many of them follow (0 past the end of the file).
    // Only after Answers gave true for that offset.
    const std::uint8_t* At(std::uint64_t offset, std::uint32_t& available) const;

private:
    std::unique_ptr<std::uint8_t[]> m_block;
    std::uint64_t m_start = 0;
    std::uint32_t m_length = 0;
    std::uint32_t m_lastAsked = 0;
    bool m_valid = false;
    bool m_endOfFile = false;
};

}  // namespace zq
