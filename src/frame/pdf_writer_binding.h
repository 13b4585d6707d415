// Run-time binding of the PDF-writer module. The writer keeps its one open document inside
// itself; strings are multi-byte, and every function reports failure as 0.
#pragma once

#include <cstdint>

namespace zq {

// The page description handed with every page file.
struct PdfPageRecord {
    static constexpr std::int32_t kKindJpeg = 1;     // the page file is a JPEG
    static constexpr std::int32_t kKindBilevel = 2;  // the page file is a bilevel CCITT TIFF
    // The kind of the page file the toolkit writes for a page of this depth.
    static constexpr std::int32_t KindForDepth(int depth) { return depth == 1 ? kKindBilevel : kKindJpeg; }

    std::int32_t imageKind;  // kKindJpeg or kKindBilevel
    std::int32_t width;
    std::int32_t height;
    std::int32_t xResolution;
    std::int32_t yResolution;
};
static_assert(sizeof(PdfPageRecord) == 20);

// Binds the PDF writer: true when the module is loaded with all five functions; on a
// missing function all references are cleared and the module is unloaded again.
bool BindPdfWriter();
// Library unload.
void UnbindPdfWriter();

namespace pdfwriter {
std::int32_t OpenOverWrite(const char* path, std::int32_t overwrite);
std::int32_t Setup(std::int32_t mode, const char* text);
std::int32_t FileWrite(const char* pagePath, const PdfPageRecord* page);
std::int32_t Close();
}  // namespace pdfwriter

}  // namespace zq
