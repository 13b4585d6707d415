// CPdfReader: reads PDF files of one JPEG or CCITT image per page, as scanners write them.
// It does not parse PDF syntax as a whole: it walks the file's top-level dictionaries in
// file order, skipping each stream's data by its /Length, and extracts one page's image to
// a temporary file for the toolkit. One reader serves one request on one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "ZqPmFcnv.h"
#include "pdf/file_rw.h"
#include "pdf/path_buffer.h"
#include "pdf/pdf_page_index.h"
#include "pdf/pdf_image_query.h"
#include "pdf/scan_buffer.h"

namespace zq {

class CPdfReader {
public:
    static constexpr std::uint32_t kWindowSize = 16;
    static constexpr std::int64_t kMaxExtractFileSize = 2147483647;

    CPdfReader() = default;
    ~CPdfReader();
    CPdfReader(const CPdfReader&) = delete;
    CPdfReader& operator=(const CPdfReader&) = delete;

    // Page images and document information.
    bool IsPdfFile(const WCHAR* path);
    FcnvResult ExtractPdfPageImage(PdfImageQuery* query, PathBuffer& imagePath);
    // The two steps of an extraction: finding the page's image (nothing is written), then
    // writing the image found to the temporary file.
    FcnvResult FindPdfPageImage(PdfImageQuery* query);
    FcnvResult WriteFoundPageImage(const PdfImageQuery& query, PathBuffer& imagePath);
    // The whole extraction into a file of the caller's own instead of the fixed-name one
    // (made afresh, exclusively), so that threads each with their own file need no lock.
    FcnvResult ExtractPdfPageImageTo(PdfImageQuery* query, const WCHAR* file);
    FcnvResult GetPdfImageInfo(PdfImageQuery* query);
    FcnvResult GetPdfPageCount(const WCHAR* path, std::int32_t* count);

    // File access.
    bool OpenFile(const WCHAR* path);
    void CloseFile();
    // True when at least one byte was read; the bytes not read are left alone.
    bool ReadAt(std::uint32_t offset, std::uint32_t count, void* buffer);
    bool HasHeader(const char* text, std::uint32_t n);
    static bool StartsWithKeyword(const std::uint8_t* window, std::uint32_t windowSize,
                                  const char* keyword);

    // The scanner: the next top-level dictionary from position; its length through the
    // line end after its ">>", with its start stored into position; 0 when none.
    std::uint32_t NextDictionary(std::uint32_t& position, std::int32_t imageNumber);
    // A key's direct decimal value in a zero-terminated dictionary text.
    static bool ParseNumber(const char* text, const char* key, std::int32_t* value);

    // Document information steps, on the open file.
    std::int32_t CountPages();
    bool LocateImage(std::int32_t* width, std::int32_t* height, std::int16_t* bitsPerPixel,
                     std::int32_t page);
    FcnvResult FindPage(PdfImageQuery& query);
    // Files of at least this many pages are searched through the page index.
    static constexpr std::int32_t kMinIndexedPages = 64;

    // Extraction writers, run after FindPage on the closed file.
    FcnvResult WriteJpegFile(const PdfImageQuery& query, const PathBuffer& imagePath);
    FcnvResult WriteCcittTiffFile(const PdfImageQuery& query, const PathBuffer& imagePath);

    // State, for callers and tests.
    const PathBuffer& Path() const { return m_path; }
    CFileRW& File() { return m_file; }
    std::int32_t CurrentLength() const { return m_currentLength; }
    void SetCurrentLength(std::int32_t length) { m_currentLength = length; }
    std::int32_t ImageKind() const { return m_imageKind; }
    std::uint32_t StreamOffset() const { return m_streamOffset; }
    std::uint32_t StreamLength() const { return m_streamLength; }
    std::int32_t ImageCount() const { return m_imageCount; }
    std::int64_t FileSize() const { return m_fileSize; }

private:
    // ReadAt that also tells how many bytes were read.
    std::uint32_t ReadAtCount(std::uint32_t offset, std::uint32_t count, void* buffer);
    // The same bytes as ReadAtCount, served from the scan buffer where it can.
    std::uint32_t ReadBuffered(std::uint32_t offset, std::uint32_t count, std::uint8_t* buffer);
    // A dictionary's bytes as a zero-terminated text, in the reader's text buffer; null
    // when they cannot be read or no memory can be had for them.
    const char* ReadDictionary(std::uint32_t position, std::uint32_t length);
    // One scan of LocateImage from a given state: from a kept point (expected not null),
    // whose dictionary must be the first found there, or from the start. With a key, the
    // points of the images it passes are kept.
    enum class ImageScan { kFound, kNotFound, kPointDisagrees };
    ImageScan ScanForImage(std::int32_t* width, std::int32_t* height, std::int16_t* bitsPerPixel,
                           std::int32_t page, const PdfScanKey* key, std::uint32_t position,
                           std::int32_t currentLength, std::int32_t imagesBefore,
                           const PdfScanPoint* expected);
    // The located image's data, read again from the file by path.
    bool ReadStreamData(std::uint8_t* data);

    PathBuffer m_path;
    CFileRW m_file;
    HANDLE m_openHandle = nullptr;
    std::int32_t m_currentLength = 0;
    std::int32_t m_imageKind = PDF_IMAGE_NONE;
    std::uint32_t m_streamOffset = 0;
    std::uint32_t m_streamLength = 0;
    std::int32_t m_imageCount = 0;
    std::int64_t m_fileSize = 0;
    bool m_indexPages = false;

    // Blocks of the open file, so that each scanning step costs no system call.
    ScanBuffer m_scanBuffer;
    std::unique_ptr<char[]> m_text;
    std::uint32_t m_textCapacity = 0;
};

}  // namespace zq
