// The XPS document writer behind the printer "Microsoft XPS Document Writer": an A4 page at
// 600 dots per inch. Each page becomes a FixedPage of an XPS package (an OPC zip) and each
// bitmap drawn on it a PNG image part placed at its destination rectangle. Parts go into the
// zip as they are made, so memory holds one page; the package is written under a temporary
// name beside the output and renamed over it when the document ends, so no truncated file
// ever stands under the output name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi_objects.h"
#include "xps_png.h"

namespace winapi {

class XpsDocumentWriter {
public:
    static constexpr int kDotsPerInch = 600;
    static constexpr int kPageWidth = 4960;   // 210 mm
    static constexpr int kPageHeight = 7016;  // 297 mm

    // Starts the package for `outputPath` (UTF-8, '/' separators); null with the last
    // error set when the temporary file cannot be created beside it.
    static std::unique_ptr<XpsDocumentWriter> Create(const std::string& outputPath);
    // An unfinished package is abandoned: its temporary file is removed.
    ~XpsDocumentWriter();
    XpsDocumentWriter(const XpsDocumentWriter&) = delete;
    XpsDocumentWriter& operator=(const XpsDocumentWriter&) = delete;

    bool BeginPage();
    // Places `source` of the bitmap at the destination rectangle, in device pixels.
    bool DrawBitmap(const BitmapObject& bitmap, const PixelRect& source,
                    const PixelRect& destination);
    bool EndPage();
    bool PageOpen() const { return m_pageOpen; }
    // Ends an open page, writes the document's parts, closes the zip and renames it over
    // the output. On failure the temporary file is removed and nothing is renamed.
    bool Finish();

private:
    XpsDocumentWriter() = default;
    bool WritePart(const std::string& name, const std::string& content);
    bool BeginEntry(const std::string& name, bool compress);
    bool EndEntry();
    void Discard();

    void* m_zip = nullptr;  // zipFile
    std::string m_outputPath;
    std::string m_tempPath;
    int m_pageCount = 0;
    bool m_pageOpen = false;
    bool m_failed = false;
    std::string m_pageBody;
    std::vector<std::string> m_pageImages;  // part names of the open page's images
};

}  // namespace winapi
