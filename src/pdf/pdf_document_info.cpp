// Page count and page images of a PDF: the page count is the largest direct /Count of a
// page-tree root, and the image of page N is the N-th image XObject dictionary in file order.
#include <cstring>

#include "pdf/pdf_page_index.h"
#include "pdf/pdf_reader.h"

namespace zq {
namespace {

// The search ignores case and finds the needle inside longer names too, so "/Image" also matches
// "/ImageMask".
bool Contains(const char* text, const char* needle) { return StrStrIA(text, needle) != nullptr; }

constexpr char kPdfHeader[] = "%PDF-1.3";

}  // namespace

// Returns 0 when no root was found, when a dictionary cannot be read and when the file is
// encrypted. If the file holds several roots, say with counts of 3 and 5, the result is 5 whatever
// their order.
std::int32_t CPdfReader::CountPages() {
    std::uint32_t position = 0;
    std::int32_t largest = 0;
    for (;;) {
        const std::uint32_t length = NextDictionary(position, 0);
        if (length == 0) return largest;
        const char* text = ReadDictionary(position, length);
        if (text == nullptr) return 0;
        // This discards a count already found, because the entry may come after the page tree.
        if (Contains(text, "/Encrypt")) return 0;

        std::int32_t value = 0;
        // The last /Length seen is part of the scan state; a dictionary without one leaves the
        // earlier value in force.
        if (ParseNumber(text, "/Length ", &value)) m_currentLength = value;
        // The order matters: value may still hold the /Length from above, and is compared only
        // after /Count has been parsed into it.
        if (Contains(text, "/Type") && Contains(text, "/Kids") && !Contains(text, "/Parent") &&
            ParseNumber(text, "/Count ", &value) && value > largest) {
            largest = value;
        }
        // The sum is taken in 64 bits because a wrapped 32-bit position would send the scan back
        // towards the start of the file without end.
        if (std::uint64_t{position} + length > UINT32_MAX) return largest;
        position += length;
    }
}

bool CPdfReader::LocateImage(std::int32_t* width, std::int32_t* height,
                             std::int16_t* bitsPerPixel, std::int32_t page) {
    // Long files resume from the page index; a point the file's bytes disagree with is
    // dropped and the scan starts over from the beginning.
    PdfScanKey key;
    const bool indexed = m_indexPages && m_openHandle != nullptr &&
                         zqfilecache::IdentityOf(m_openHandle, &key.file) && zqfilecache::Settled(key.file);
    key.initialLength = m_currentLength;
    if (indexed) {
        PdfScanPoint point;
        std::int32_t imageNumber = 0;
        if (FindPdfScanPoint(key, page, &point, &imageNumber)) {
            const ImageScan resumed = ScanForImage(width, height, bitsPerPixel, page, &key, point.position,
                                                   point.currentLength, imageNumber - 1, &point);
            if (resumed != ImageScan::kPointDisagrees) {
                CountPdfPageIndexResume();
                return resumed == ImageScan::kFound;
            }
            ForgetPdfScanPoints(key);
            m_currentLength = key.initialLength;
        }
    }
    return ScanForImage(width, height, bitsPerPixel, page, indexed ? &key : nullptr, 0, m_currentLength, 0,
                        nullptr) == ImageScan::kFound;
}

// Walks the dictionaries from position, counting images until the wanted one is described and its
// stream located. With expected given, the first dictionary must match the remembered one in
// place, length, hash and kind. A null key means that no points are stored. The output values are
// written as they are parsed, so they can change even when the scan fails.
CPdfReader::ImageScan CPdfReader::ScanForImage(std::int32_t* width, std::int32_t* height,
                                               std::int16_t* bitsPerPixel, std::int32_t page,
                                               const PdfScanKey* key, std::uint32_t position,
                                               std::int32_t currentLength, std::int32_t imagesBefore,
                                               const PdfScanPoint* expected) {
    m_imageCount = imagesBefore;
    m_currentLength = currentLength;
    m_streamOffset = 0;
    m_streamLength = 0;
    // These flags live outside the loop because the stream may become known only in a later pass,
    // after the image's own dictionary was handled.
    bool kindFound = false;
    bool widthFound = false;
    bool heightFound = false;
    bool depthFound = false;
    bool found = false;

    for (;;) {
        // The state is taken before NextDictionary moves position, so that a resumed scan can
        // repeat the very same step.
        const PdfScanPoint here{position, m_currentLength, 0, 0, 0};
        const std::uint32_t length = NextDictionary(position, page);
        if (expected != nullptr && (length == 0 || position != expected->dictionaryStart ||
                                    length != expected->dictionaryLength)) {
            return ImageScan::kPointDisagrees;
        }
        if (length == 0) return ImageScan::kNotFound;
        const char* text = ReadDictionary(position, length);
        if (text == nullptr) return expected != nullptr ? ImageScan::kPointDisagrees : ImageScan::kNotFound;
        // The place and length can still match after an edit of the same size; the hash catches a
        // changed text.
        if (expected != nullptr && PdfDictionaryHash(text, length) != expected->textHash) {
            return ImageScan::kPointDisagrees;
        }

        std::int32_t value = 0;
        if (ParseNumber(text, "/Length ", &value)) m_currentLength = value;

        // An image without a /Filter entry is not counted and so takes no page number.
        const bool image = Contains(text, "/Type") && Contains(text, "/XObject") &&
                           Contains(text, "/Subtype") && Contains(text, "/Image") &&
                           Contains(text, "/Filter");
        if (expected != nullptr && !image) return ImageScan::kPointDisagrees;
        // Only the first dictionary is checked; from here on the scan runs like an ordinary one.
        expected = nullptr;
        if (image) {
            ++m_imageCount;
            // Points are stored for image 1 and then every kPdfScanPointStride images. They
            // combine the state before the dictionary with the dictionary's own start, length and
            // hash for the later check.
            if (key != nullptr && (m_imageCount - 1) % kPdfScanPointStride == 0) {
                PdfScanPoint point = here;
                point.dictionaryStart = position;
                point.dictionaryLength = length;
                point.textHash = PdfDictionaryHash(text, length);
                RememberPdfScanPoint(*key, m_imageCount, point);
            }
            if (m_imageCount == page) {
                if (Contains(text, "/DCTDecode")) {
                    kindFound = true;
                    m_imageKind = PDF_IMAGE_JPEG;
                }
                // A /K that is missing or not 0 ends the search at once. An image with neither of
                // the two filters leaves kindFound false, so it is never reported as found.
                if (Contains(text, "/CCITTFaxDecode")) {
                    // Only one-dimensional Group 3 coding is accepted.
                    if (!ParseNumber(text, "/K ", &value) || value != 0) return ImageScan::kNotFound;
                    kindFound = true;
                    m_imageKind = PDF_IMAGE_CCITT;
                }
                if (ParseNumber(text, "/Width ", &value)) {
                    *width = value;
                    widthFound = true;
                }
                if (ParseNumber(text, "/Height ", &value)) {
                    *height = value;
                    heightFound = true;
                }
                // The entry counts bits per colour component while the caller gets bits per pixel:
                // 8 becomes 24, and other values such as 1 pass unchanged.
                if (ParseNumber(text, "/BitsPerComponent ", &value)) {
                    *bitsPerPixel = static_cast<std::int16_t>(value == 8 ? 24 : value);
                    depthFound = true;
                }
                found = kindFound && widthFound && heightFound && depthFound;
            }
        }
        // The image's stream is passed on the way to the next dictionary.
        if (found && m_streamOffset != 0 && m_streamLength != 0) return ImageScan::kFound;
        if (std::uint64_t{position} + length > UINT32_MAX) return ImageScan::kNotFound;
        position += length;
    }
}

// A page count of -1 asks for counting; any other value is used as given and saves that scan. With
// a count of 3, page 4 is refused before the search for images.
FcnvResult CPdfReader::FindPage(PdfImageQuery& query) {
    std::int32_t count = *query.pageCount;
    if (count == -1) count = CountPages();
    if (count == 0 || count < query.page) return FCNV_E_NO_PDF_PAGE;
    // This has to be set before LocateImage, which reads it to decide whether the page index is
    // used.
    m_indexPages = count >= kMinIndexedPages;
    if (!LocateImage(query.width, query.height, query.bitsPerPixel, query.page)) {
        return FCNV_E_NO_PDF_PAGE;
    }
    *query.pageCount = count;
    return FCNV_OK;
}

FcnvResult CPdfReader::GetPdfImageInfo(PdfImageQuery* query) {
    if (query == nullptr || query->path == nullptr || query->width == nullptr ||
        query->height == nullptr || query->bitsPerPixel == nullptr ||
        query->pageCount == nullptr) {
        return FCNV_E_BAD_ARGUMENT;
    }
    // The corrected number is written to the caller's query, so a page of 0 comes back as 1.
    if (query->page <= 0) query->page = 1;
    if (!OpenFile(query->path)) return FCNV_E_NOT_ACCEPTED_PDF;
    if (!HasHeader(kPdfHeader, 8)) {
        CloseFile();
        return FCNV_E_NOT_ACCEPTED_PDF;
    }
    const FcnvResult result = FindPage(*query);
    CloseFile();
    return result;
}

// Works without the header check of GetPdfImageInfo. When the count is 0, the caller's variable
// keeps its old value and FCNV_E_SINGLE_PAGE is returned.
FcnvResult CPdfReader::GetPdfPageCount(const WCHAR* path, std::int32_t* count) {
    if (count == nullptr) return FCNV_E_BAD_ARGUMENT;
    if (!OpenFile(path)) return FCNV_E_NOT_ACCEPTED_PDF;
    const std::int32_t pages = CountPages();
    FcnvResult result = FCNV_E_SINGLE_PAGE;
    if (pages != 0) {
        *count = pages;
        result = FCNV_OK;
    }
    CloseFile();
    return result;
}

}  // namespace zq
