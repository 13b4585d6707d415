// One open PDF document: written page by page under a temporary name beside the output,
// completed and renamed over the output at Finish.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doc_info.h"
#include "page_image.h"
#include "pdf_sink.h"
#include "win_file.h"
#include "zqimgpdf.h"

namespace zqpdf {

class PdfDocument {
public:
    // Null when the temporary file cannot be created or written, or when `replace` is
    // false and the output name is taken.
    static std::unique_ptr<PdfDocument> Create(const WideString& output, bool replace);
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    // Removes the temporary file unless Finish has renamed it.
    ~PdfDocument();

    bool Setup(std::int32_t mode, const char* text);
    bool AddPage(const WideString& pagePath, const PdfPageRecord& record);
    // Writes the page tree, catalog, information and cross-reference table, closes the
    // file and renames it; on any failure the temporary file is removed.
    bool Finish();

private:
    PdfDocument(WideString output, WideString tempName, FileHandle file, bool replace);
    bool WriteHeader();
    void WritePageObjects(const PageImage& image, const PdfPageRecord& record);
    void BeginObject(std::uint32_t number);
    std::uint32_t NewObject();
    std::uint64_t TailEstimate(std::size_t extraPages) const;
    void Discard();

    WideString m_output;
    WideString m_tempName;
    FileHandle m_file;
    CountingSink m_sink;
    bool m_replace;
    std::string m_creationDate;
    std::int32_t m_mode = ZQIMGPDF_SETUP_PLAIN;
    DocumentInfo m_info;
    // Byte offset of object n at index n - 1.
    std::vector<std::uint64_t> m_offsets;
    std::vector<std::uint32_t> m_pageObjects;
    // Set when a write failed half-way: the document can no longer be completed.
    bool m_broken = false;
    bool m_finished = false;
};

}  // namespace zqpdf
