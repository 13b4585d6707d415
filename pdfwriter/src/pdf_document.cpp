// The PDF file, object by object. Its form is kept to what the library's own reader
// understands: every dictionary's text is free of stray delimiters and keywords (strings
// are hexadecimal), every /Length is a direct number, the page-tree root carries a direct
// /Count and no /Parent, and each image dictionary names its filter and sizes directly.
#include "pdf_document.h"

#include <string_view>

#include "ZqPmFcnvVersion.h"
#include "creation_date.h"
#include "page_geometry.h"

namespace zqpdf {

namespace {

// The library reads back files of up to 2,147,483,646 bytes.
constexpr std::uint64_t kMaxDocumentBytes = 2147483646u;
// Numbers 1 and 2 are reserved by the two empty entries m_offsets starts with. Pages can so name
// their parent at once, while Finish writes both objects when the page count is known.
constexpr std::uint32_t kCatalogObject = 1;
constexpr std::uint32_t kPagesObject = 2;
// Bytes a page adds around its image data (dictionaries, content stream, page object).
constexpr std::uint64_t kPageOverhead = 1024;
// Bytes each page adds to the page tree and the cross-reference table at the end.
constexpr std::uint64_t kPageTailBytes = 100;

std::string Num(std::int64_t value) { return std::to_string(value); }

// Every document names what made it.
constexpr char kProducer[] = "ZqPmFcnv " ZQPMFCNV_VERSION_STRING;

}  // namespace

std::unique_ptr<PdfDocument> PdfDocument::Create(const WideString& output, bool replace) {
    // This check only saves work: a name taken later is still refused by the rename in Finish.
    if (!replace && NameIsTaken(output)) return nullptr;
    WideString tempName;
    FileHandle file = CreateUniqueFileBeside(output, tempName);
    if (!file.IsOpen()) return nullptr;
    std::unique_ptr<PdfDocument> document(new PdfDocument(output, std::move(tempName), std::move(file), replace));
    if (!document->WriteHeader()) return nullptr;  // the destructor removes the file
    return document;
}

// m_file is declared before m_sink and so is initialised first. The sink borrows the raw handle
// and m_file keeps owning it.
PdfDocument::PdfDocument(WideString output, WideString tempName, FileHandle file, bool replace)
    : m_output(std::move(output)),
      m_tempName(std::move(tempName)),
      m_file(std::move(file)),
      m_sink(m_file.Get()),
      m_replace(replace),
      m_creationDate(PdfCreationDate()),
      m_offsets(2, 0) {}

PdfDocument::~PdfDocument() {
    if (!m_finished) Discard();
}

// The handle is closed before the name is deleted, because the file was opened without sharing and
// an open handle would block the deletion.
void PdfDocument::Discard() {
    m_file.Close();
    if (!m_tempName.empty()) DeleteName(m_tempName);
    m_tempName.clear();
    m_finished = true;
}

bool PdfDocument::WriteHeader() {
    // The version line, then a comment of bytes above 127 that marks the file as binary.
    m_sink.Write("%PDF-1.3\n%\xE2\xE3\xCF\xD3\n");
    // Flushing now lets Create report an unwritable file before any page is added.
    return m_sink.Flush();
}

// Allowed only before the first page, since the A4 mode and group4 act on pages as they are
// written. A later successful call replaces the mode and all entries; a failed one leaves them as
// they were, because parsing fills a local.
bool PdfDocument::Setup(std::int32_t mode, const char* text) {
    if (m_broken || !m_pageObjects.empty()) return false;
    if (mode != ZQIMGPDF_SETUP_PLAIN && mode != ZQIMGPDF_SETUP_INFO && mode != ZQIMGPDF_SETUP_A4) return false;
    DocumentInfo info;
    if (mode == ZQIMGPDF_SETUP_INFO && !ParseSetupText(text, info)) return false;
    m_mode = mode;
    m_info = std::move(info);
    return true;
}

// Object n sits at index n - 1, so the new size is the new number: the first call returns 3.
std::uint32_t PdfDocument::NewObject() {
    m_offsets.push_back(0);
    return static_cast<std::uint32_t>(m_offsets.size());
}

// Call this only when the object's text comes next, as the sink's current count becomes its
// cross-reference offset. The count includes bytes still in the buffer.
void PdfDocument::BeginObject(std::uint32_t number) {
    m_offsets[number - 1] = m_sink.Offset();
    m_sink.Number(number);
    m_sink.Write(" 0 obj\n");
}

// Estimates what Finish will still add. A setup entry takes a fixed 32 bytes plus four hexadecimal
// digits for each UTF-16 unit, with two units to spare for the byte order mark and brackets: a
// title of 10 units counts 32 + 4 * 12 = 80.
std::uint64_t PdfDocument::TailEstimate(std::size_t extraPages) const {
    std::uint64_t bytes = 640 + (m_pageObjects.size() + extraPages) * kPageTailBytes;
    for (const auto& entry : m_info.entries) bytes += 32 + 4 * (entry.second.size() + 2);
    return bytes;
}

// Each test that can refuse a page comes before its first byte is written, so after a refusal the
// document is unchanged and can take further pages.
bool PdfDocument::AddPage(const WideString& pagePath, const PdfPageRecord& record) {
    if (m_broken) return false;
    if (record.imageKind != ZQIMGPDF_KIND_JPEG && record.imageKind != ZQIMGPDF_KIND_CCITT) return false;
    if (record.width < 0 || record.height < 0) return false;

    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(pagePath, kMaxDocumentBytes, bytes)) return false;
    PageImage image;
    const bool parsed = record.imageKind == ZQIMGPDF_KIND_JPEG ? ParseJpegPage(std::move(bytes), image)
                                                              : ParseCcittPage(std::move(bytes), m_info.group4, image);
    if (!parsed) return false;
    // A zero in the record means the size is not stated; any other value must equal the one found
    // in the page file.
    if ((record.width != 0 && record.width != image.width) || (record.height != 0 && record.height != image.height))
        return false;
    // The end of the file is counted along with this page, so that room for the closing objects
    // remains after the page is accepted.
    if (m_sink.Offset() + image.EmbeddedSize() + image.decodeEntries.size() + kPageOverhead + TailEstimate(1) >
        kMaxDocumentBytes)
        return false;

    // The page's bookkeeping is reserved before its first byte goes out; should anything
    // still fail half-way, the document stays marked broken.
    m_offsets.reserve(m_offsets.size() + 3);
    m_pageObjects.reserve(m_pageObjects.size() + 1);
    m_broken = true;
    WritePageObjects(image, record);
    // The sink's writes return nothing, so this flush is where a failure in any of them shows.
    m_broken = !m_sink.Flush();
    return !m_broken;
}

void PdfDocument::WritePageObjects(const PageImage& image, const PdfPageRecord& record) {
    const std::uint32_t imageObject = NewObject();
    const std::uint32_t contentObject = NewObject();
    const std::uint32_t pageObject = NewObject();

    BeginObject(imageObject);
    std::string dictionary = "<< /Type /XObject /Subtype /Image /Width " + Num(image.width) + " /Height " +
                             Num(image.height) + " " + image.decodeEntries + " /Length " +
                             Num(static_cast<std::int64_t>(image.EmbeddedSize())) + " >>\nstream\n";
    m_sink.Write(dictionary);
    static const std::uint8_t zeros[4] = {0, 0, 0, 0};
    m_sink.Write(zeros, image.leadingZeros);
    m_sink.Write(image.file.data() + image.offset, image.size);
    m_sink.Write("\nendstream\nendobj\n");

    const PagePlacement place = PlacePage(image.width, image.height, record.xResolution, record.yResolution,
                                          m_mode == ZQIMGPDF_SETUP_A4 || m_info.a4);
    const std::string content = "q\n" + FormatReal(place.imageWidth) + " 0 0 " + FormatReal(place.imageHeight) +
                                " " + FormatReal(place.imageX) + " " + FormatReal(place.imageY) +
                                " cm\n/Im1 Do\nQ\n";
    BeginObject(contentObject);
    m_sink.Write("<< /Length " + Num(static_cast<std::int64_t>(content.size())) + " >>\nstream\n");
    m_sink.Write(content);
    m_sink.Write("endstream\nendobj\n");

    BeginObject(pageObject);
    m_sink.Write("<< /Type /Page /Parent " + Num(kPagesObject) + " 0 R /MediaBox [0 0 " +
                 FormatReal(place.pageWidth) + " " + FormatReal(place.pageHeight) +
                 "] /Resources << /XObject << /Im1 " + Num(imageObject) + " 0 R >> >> /Contents " +
                 Num(contentObject) + " 0 R >>\nendobj\n");
    m_pageObjects.push_back(pageObject);
}

// After the first call the document is finished whatever the result, and a second call returns
// false. A document without pages is discarded, not written.
bool PdfDocument::Finish() {
    if (m_finished) return false;
    if (m_broken || m_pageObjects.empty()) {
        Discard();
        return false;
    }
    // The setup text's entries (mode 1), then the producer and the creation date.
    const std::uint32_t infoObject = NewObject();
    BeginObject(infoObject);
    m_sink.Write("<<");
    if (m_mode == ZQIMGPDF_SETUP_INFO) {
        for (const auto& entry : m_info.entries) {
            m_sink.Write(" /" + entry.first + " ");
            m_sink.Write(PdfTextString(entry.second));
        }
    }
    m_sink.Write(" /Producer " + PdfTextString(WideString(kProducer, kProducer + sizeof kProducer - 1)));
    m_sink.Write(" /CreationDate " +
                 PdfTextString(WideString(m_creationDate.begin(), m_creationDate.end())));
    m_sink.Write(" >>\nendobj\n");

    BeginObject(kPagesObject);
    m_sink.Write("<< /Type /Pages /Count ");
    m_sink.Number(static_cast<std::int64_t>(m_pageObjects.size()));
    m_sink.Write(" /Kids [");
    for (std::size_t i = 0; i < m_pageObjects.size(); ++i) {
        m_sink.Write(i % 8 == 0 ? "\n" : " ");
        m_sink.Number(m_pageObjects[i]);
        m_sink.Write(" 0 R");
    }
    m_sink.Write("\n] >>\nendobj\n");

    BeginObject(kCatalogObject);
    m_sink.Write("<< /Type /Catalog /Pages " + Num(kPagesObject) + " 0 R >>\nendobj\n");

    // Taken before the table's first byte, since startxref must give the position of the word
    // xref.
    const std::uint64_t xref = m_sink.Offset();
    m_sink.Write("xref\n0 ");
    // One more than the objects written, for the free entry 0. A document of one page has 2 + 3 +
    // 1 = 6 objects, so the size is 7.
    m_sink.Number(static_cast<std::int64_t>(m_offsets.size() + 1));
    m_sink.Write("\n0000000000 65535 f \n");
    for (std::uint64_t offset : m_offsets) {
        // Each entry must be exactly 20 bytes, 10 for the offset and 10 for the rest, because
        // readers find an entry by multiplying its number.
        m_sink.Padded(offset, 10);
        m_sink.Write(" 00000 n \n");
    }
    m_sink.Write("trailer\n<< /Size ");
    m_sink.Number(static_cast<std::int64_t>(m_offsets.size() + 1));
    m_sink.Write(" /Root " + Num(kCatalogObject) + " 0 R");
    m_sink.Write(" /Info " + Num(infoObject) + " 0 R");
    m_sink.Write(" >>\nstartxref\n");
    m_sink.Number(static_cast<std::int64_t>(xref));
    m_sink.Write("\n%%EOF\n");

    const bool written = m_sink.Flush() && m_sink.Offset() <= kMaxDocumentBytes;
    // Closed before the rename, which the unshared handle would block. This runs even after a
    // failed write.
    const bool closed = m_file.Close();
    if (!written || !closed || !RenameFile(m_tempName, m_output, m_replace)) {
        Discard();
        return false;
    }
    // With the name cleared, nothing can later delete a file under it.
    m_tempName.clear();
    m_finished = true;
    return true;
}

}  // namespace zqpdf
