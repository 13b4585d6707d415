// The directory chain of a TIFF file, walked from the raw bytes: where each page's
// directory starts, without parsing any of them. Counting the pages of a long file and
// reaching one of them then costs a hop per page instead of a full directory read.
#pragma once

#include <cstdint>
#include <vector>

#include "file/codec.h"

namespace ltkit {

// How a file's header and directories are laid out.
struct TiffChainLayout {
    bool bigEndian = false;
    bool bigTiff = false;
    std::uint64_t firstLinkOffset = 4;  // where the header names the first directory
    int linkBytes = 4;                  // classic: 4-byte links, 2-byte counts, 12-byte entries
    int countBytes = 2;
    std::uint64_t entryBytes = 12;
};

// Reads the header's layout and the first directory's offset (0: none). Returns a status:
// LTKIT_ERROR_FILE_FORMAT for a header that is not TIFF or BigTIFF, LTKIT_ERROR_FILE_CORRUPT
// when the link cannot be read.
int ReadTiffChainHead(ByteSpan file, TiffChainLayout* layout, std::uint64_t* first);

// The link of the directory at `directory` to the next one (0: the last). False when the
// directory or its link lie outside the file.
bool NextTiffDirectory(ByteSpan file, const TiffChainLayout& layout, std::uint64_t directory,
                       std::uint64_t* next);

// The size in bytes of the directory at `directory`: its entry count, entries and link.
// False when the directory lies outside the file.
bool TiffDirectorySize(ByteSpan file, const TiffChainLayout& layout, std::uint64_t directory,
                       std::uint64_t* size);

// The bytes of `value` as the header's first link stores them (layout.linkBytes of them).
void EncodeTiffLink(const TiffChainLayout& layout, std::uint64_t value, std::uint8_t* bytes);

// Fills `offsets` with the offset of every directory in chain order. Returns a status:
// LTKIT_ERROR_FILE_CORRUPT when the chain does not end (a link back into it) or a directory
// lies outside the file; LTKIT_ERROR_FILE_FORMAT for a header that is not TIFF or BigTIFF.
int WalkTiffDirectoryChain(ByteSpan file, std::vector<std::uint64_t>* offsets);

}  // namespace ltkit
