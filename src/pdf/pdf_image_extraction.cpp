// Extraction of a page's image to the fixed-name temporary file that the toolkit loads:
// a JPEG image byte for byte, a CCITT image behind a TIFF header.
#include <cstring>
#include <memory>
#include <new>

#include "pdf/ccitt_tiff_header.h"
#include "pdf/pdf_reader.h"

namespace zq {
namespace {

constexpr char kPdfHeader[] = "%PDF-1.3";
constexpr WCHAR kJpegImageName[] = WIDE("ZqTemplateFile.jpg");
constexpr WCHAR kCcittImageName[] = WIDE("ZqTemplateFile.tif");
// Both names have 18 characters, 14 before the dot and 4 from it on. Append copies exactly this
// many, so a renamed file needs a new value here.
constexpr std::int32_t kImageNameLength = 18;

// Data is null for a buffer without an allocation; the file calls then still receive a valid
// pointer.
const WCHAR* PathText(const PathBuffer& path) {
    return path.Data() != nullptr ? path.Data() : WIDE("");
}

}  // namespace

bool CPdfReader::IsPdfFile(const WCHAR* path) {
    if (!OpenFile(path)) return false;
    // The window is zeroed because the result of ReadAt is not looked at: a file shorter than 5
    // bytes leaves zeros, which do not match the keyword.
    std::uint8_t window[6] = {};
    ReadAt(0, 5, window);
    const bool pdf = StartsWithKeyword(window, sizeof window, "%PDF-");
    CloseFile();
    return pdf;
}

FcnvResult CPdfReader::ExtractPdfPageImage(PdfImageQuery* query, PathBuffer& imagePath) {
    const FcnvResult found = FindPdfPageImage(query);
    if (found != FCNV_OK) return found;
    return WriteFoundPageImage(*query, imagePath);
}

FcnvResult CPdfReader::FindPdfPageImage(PdfImageQuery* query) {
    if (query == nullptr || query->path == nullptr || query->width == nullptr ||
        query->height == nullptr || query->bitsPerPixel == nullptr ||
        query->pageCount == nullptr) {
        return FCNV_E_BAD_ARGUMENT;
    }
    if (!OpenFile(query->path)) return FCNV_E_NOT_ACCEPTED_PDF;
    FcnvResult result = FCNV_E_NOT_ACCEPTED_PDF;
    if (m_fileSize < kMaxExtractFileSize && HasHeader(kPdfHeader, 8)) result = FindPage(*query);
    CloseFile();
    return result;
}

FcnvResult CPdfReader::WriteFoundPageImage(const PdfImageQuery& query, PathBuffer& imagePath) {
    // Never a bare name: it would stand in the current directory, open to others.
    if (!imagePath.AssignTempFolder()) return FCNV_E_TEMP_IMAGE;
    imagePath.Append(m_imageKind == PDF_IMAGE_JPEG ? kJpegImageName : kCcittImageName,
                     kImageNameLength);
    const PathBuffer target(imagePath);
    return m_imageKind == PDF_IMAGE_JPEG ? WriteJpegFile(query, target) : WriteCcittTiffFile(query, target);
}

FcnvResult CPdfReader::ExtractPdfPageImageTo(PdfImageQuery* query, const WCHAR* file) {
    if (file == nullptr) return FCNV_E_BAD_ARGUMENT;
    const FcnvResult found = FindPdfPageImage(query);
    if (found != FCNV_OK) return found;
    const PathBuffer target(file);
    return m_imageKind == PDF_IMAGE_JPEG ? WriteJpegFile(*query, target) : WriteCcittTiffFile(*query, target);
}

// Needs m_file closed, since opening an open object is refused, and closes it again because the
// writers create the output through the same object. A short read counts as a failure.
bool CPdfReader::ReadStreamData(std::uint8_t* data) {
    if (!m_file.OpenRead(m_path.Data())) return false;
    const bool ok = m_file.Seek(m_streamOffset) &&
                    m_file.Read(data, m_streamLength) == m_streamLength;
    m_file.Close();
    return ok;
}

FcnvResult CPdfReader::WriteJpegFile(const PdfImageQuery&, const PathBuffer& imagePath) {
    // Only the stream is read back, not the whole file: the copy costs what the image does.
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[m_streamLength]);
    // The length comes from the document, so an allocation that cannot be met becomes an error
    // code instead of an exception.
    if (!data) return FCNV_E_BUFFER;
    // The stream must end before the last byte of the file: at a size of 1000, offset 900 with
    // length 100 is refused and length 99 passes.
    if (m_fileSize <= static_cast<std::int64_t>(std::uint64_t{m_streamOffset} + m_streamLength)) {
        return FCNV_E_BAD_ARGUMENT;
    }
    if (!ReadStreamData(data.get())) return FCNV_E_NO_PDF_PAGE;
    return m_file.WriteNewTempFile(PathText(imagePath), data.get(), m_streamLength)
               ? FCNV_OK
               : FCNV_E_TEMP_IMAGE;
}

FcnvResult CPdfReader::WriteCcittTiffFile(const PdfImageQuery& query,
                                          const PathBuffer& imagePath) {
    // The sum is formed in 64 bits so that adding the 234 header bytes cannot wrap.
    const std::uint64_t size = std::uint64_t{m_streamLength} + CcittTiffHeader::kSize;
    std::unique_ptr<std::uint8_t[]> file(new (std::nothrow) std::uint8_t[size]);
    if (!file) return FCNV_E_BUFFER;
    if (m_fileSize <= static_cast<std::int64_t>(std::uint64_t{m_streamOffset} + m_streamLength)) {
        return FCNV_E_BAD_ARGUMENT;
    }
    CcittTiffHeader::Compose(file.get(), static_cast<std::uint32_t>(*query.width),
                             static_cast<std::uint32_t>(*query.height), m_streamLength);
    // The data is read directly behind the header, so a single write stores both.
    std::uint8_t* data = file.get() + CcittTiffHeader::kSize;
    if (!ReadStreamData(data)) return FCNV_E_NO_PDF_PAGE;
    // Only the coded data is reversed, to match the fill order the header declares: 0x01 becomes
    // 0x80. Without this step the loader would decode each byte backwards.
    ReverseBitOrder(data, m_streamLength);
    return m_file.WriteNewTempFile(PathText(imagePath), file.get(), static_cast<DWORD>(size))
               ? FCNV_OK
               : FCNV_E_TEMP_IMAGE;
}

}  // namespace zq
