// Parsed PDF documents kept between calls, so that a file version is parsed once however
// many of its pages are described and decoded: a split of a long document no longer costs
// a parse per page. Documents are kept by the file's identity and version (filecache/),
// only for settled versions, process-wide, at most kPdfKeptDocuments of them and
// kPdfKeptBytes in all (each holds a copy of its file, which qpdf reads stream data from,
// and what it parsed), the least recently used going first. They are never closed at
// process exit, where qpdf's own static objects may already be gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "file/codec.h"

namespace ltkit {

constexpr std::size_t kPdfKeptDocuments = 8;
constexpr std::size_t kPdfKeptBytes = std::size_t{96} << 20;

struct SharedPdfDocument;  // pdf_document.h

// The document of the file's version: the kept one, or parsed now (and kept when it may
// be). Throws what PdfDocument::Open and PageCount throw.
std::shared_ptr<SharedPdfDocument> OpenPdfDocument(ByteSpan file);

// The file's kept document is no longer used if it is `document`.
void ForgetPdfDocument(ByteSpan file, const SharedPdfDocument* document);

// For tests: the documents kept and their cost, the parses made in this process, and
// other bounds (0 documents keeps none; the defaults are the constants above).
struct PdfKeptDocuments {
    std::size_t documents = 0;
    std::size_t bytes = 0;
};
PdfKeptDocuments PdfKeptDocumentUsage();
std::uint64_t PdfDocumentParses();
void SetPdfKeptDocumentBounds(std::size_t documents, std::size_t bytes);
void ClearPdfKeptDocuments();

}  // namespace ltkit
