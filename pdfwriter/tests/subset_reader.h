// A test-side model of how the conversion library reads PDF files back: it takes the file
// as a flat byte sequence, picks out the top-level dictionaries in file order (jumping over
// stream data by each stream's direct /Length), counts pages by the page-tree root's direct
// /Count and takes the image of page N as the N-th image XObject dictionary. The writer's
// files must read back correctly this way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfwriter_test {

struct SubsetImage {
    int kind = 0;  // 1 JPEG, 2 CCITT
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 8 reads as 24
    std::uint32_t streamOffset = 0;
    std::uint32_t streamLength = 0;
};

struct SubsetDocument {
    bool header = false;  // first eight bytes "%PDF-1.3"
    int pageCount = 0;    // 0 when no page-tree root is found, or the file is encrypted
    std::vector<SubsetImage> images;  // one per page, as far as each was found
    bool allImagesFound = false;
};

SubsetDocument ReadSubset(const std::string& bytes);

}  // namespace pdfwriter_test
