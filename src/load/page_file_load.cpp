// Slots 9 to 11: walking a multi-page file page by page. An open page file is a remembered
// path with its facts; every page load reads the file afresh.
#include <optional>

#include "frame/copy_dib.h"
#include "frame/global_block.h"
#include "frame/img_fcnv.h"
#include "frame/lead_bitmap.h"
#include "frame/result_boundary.h"
#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"
#include "load/pdf_fallback.h"
#include "pdf/pdf_reader.h"
#include "pdf/temp_image_lock.h"

namespace zq {
namespace {

// The page count of a PDF that the library's reader refused with `readerResult`, from the
// toolkit: -1 for a document without pages, the reader's code when the toolkit does not
// take it either.
FcnvResult CountPdfPagesWithToolkit(CImgFcnv& object, const WCHAR* path, FcnvResult readerResult,
                                    std::int32_t* count) {
    LoadOptionRecord options;
    if (object.Track(toolkit::DefaultLoadOptions(&options)) < 1) return FCNV_E_OPTIONS;
    FileInfoRecord info;
    info.Reset();
    const int status = object.Track(toolkit::FileInfo(path, &info, 1, &options));
    // Page 1 missing: a document without pages.
    if (status == kToolkitPageNotFound) return FCNV_E_SINGLE_PAGE;
    if (status < 1) return readerResult;
    *count = info.PageCount();
    return FCNV_OK;
}

// Delivers the block of a page load into the caller's buffer and frees it.
FcnvResult DeliverPage(FcnvResult loaded, HGLOBAL handle, std::uint8_t* buffer, std::uint32_t bufferSize) {
    const GlobalBlock block(handle);
    if (loaded != FCNV_OK || !block) return loaded;
    return CopyDibToCaller(block.Get(), buffer, bufferSize);
}

// A page of the open page file (`path`, its facts in `info`, `pdfPageCount` for a PDF) as a
// DIB in a movable global memory block that the caller owns and frees; on failure no block
// is left.
FcnvResult LoadPageToDib(CImgFcnv& object, const WideString& path, FileInfoRecord& info,
                         std::int32_t pdfPageCount, HGLOBAL* block, std::int32_t page) {
    if (block == nullptr || page < 1) return FCNV_E_BAD_ARGUMENT;
    if (path.empty()) return FCNV_E_NO_PAGE_FILE;

    CPdfReader reader;
    PathBuffer imagePath;
    std::int32_t pageCount = pdfPageCount;
    const WCHAR* fileToLoad = path.c_str();
    // The page asked of the toolkit: a PDF page's temporary file holds that page alone.
    std::int32_t filePage = page;
    // Held from the extraction until the toolkit has read the temporary file.
    std::optional<TempImageLock> imageLock;
    FcnvResult readerResult = FCNV_OK;

    if (reader.IsPdfFile(path.c_str())) {
        readerResult = ReadPdfPageImage(reader, path.c_str(), page, &pageCount, imagePath, imageLock);
        // Else the toolkit reads the page from the PDF itself.
        if (!ToolkitReadsPdfInstead(readerResult)) {
            if (readerResult != FCNV_OK) return readerResult;
            fileToLoad = imagePath.Data() != nullptr ? imagePath.Data() : WIDE("");
            info.SetPageCount(pageCount);
            filePage = 1;
        }
    }
    // A PDF page the toolkit reads is bounded by the toolkit's answer (-12 past the last).
    if (readerResult == FCNV_OK && page > info.PageCount()) return FCNV_E_BAD_ARGUMENT;

    LoadOptionRecord options;
    if (object.Track(toolkit::DefaultLoadOptions(&options)) < 1) return FCNV_E_OPTIONS;
    options.SetPage(filePage);
    CLeadBitmap bitmap;

    // Refreshes the record for the page; its status is neither kept nor tested.
    info.Reset();
    toolkit::FileInfo(fileToLoad, &info, 1, &options);
    const int status = object.Track(toolkit::LoadFile(fileToLoad, bitmap.Get(), 0, &options, &info));
    if (status < 1) return readerResult != FCNV_OK ? PdfFallbackFailure(status, readerResult) : FCNV_E_LOAD;
    imageLock.reset();
    *block = toolkit::ChangeToDib(bitmap.Get());
    return *block != nullptr ? FCNV_OK : FCNV_E_DIB_CONVERSION;
}

}  // namespace

FcnvResult CImgFcnv::OpenPageFile(const WCHAR* path, std::uint8_t* buffer,
                                  std::uint32_t bufferSize) {
    return GuardResult([&]() -> FcnvResult {
        if (path == nullptr || buffer == nullptr) return FCNV_E_BAD_ARGUMENT;
        m_pageFileInfo.Reset();
        CPdfReader reader;
        if (reader.IsPdfFile(path)) {
            m_pdfPageCount = -1;
            std::int32_t count = 0;
            const FcnvResult counted = reader.GetPdfPageCount(path, &count);
            if (ToolkitReadsPdfInstead(counted)) {
                // The toolkit counts the pages of a PDF the reader does not take; one page
                // is accepted as it is for every PDF.
                const FcnvResult toolkitCount = CountPdfPagesWithToolkit(*this, path, counted, &count);
                if (toolkitCount != FCNV_OK) return toolkitCount;
            } else if (counted != FCNV_OK) {
                return counted;
            }
            m_pdfPageCount = count;
        } else {
            LoadOptionRecord options;
            if (Track(toolkit::DefaultLoadOptions(&options)) < 1) return FCNV_E_OPTIONS;
            if (Track(toolkit::FileInfo(path, &m_pageFileInfo, 1, &options)) < 1) {
                return FCNV_E_FILE_INFO;
            }
            // A raster file of a single page is not walked page by page.
            if (m_pageFileInfo.PageCount() <= 1) return FCNV_E_SINGLE_PAGE;
        }

        m_pageFilePath = path;
        HGLOBAL handle = nullptr;
        const FcnvResult loaded =
            LoadPageToDib(*this, m_pageFilePath, m_pageFileInfo, m_pdfPageCount, &handle, 1);
        return DeliverPage(loaded, handle, buffer, bufferSize);
    });
}

FcnvResult CImgFcnv::LoadPage(std::int32_t page, std::uint8_t* buffer, std::uint32_t bufferSize) {
    return GuardResult([&]() -> FcnvResult {
        if (page < 1 || buffer == nullptr) return FCNV_E_BAD_ARGUMENT;
        HGLOBAL handle = nullptr;
        const FcnvResult loaded =
            LoadPageToDib(*this, m_pageFilePath, m_pageFileInfo, m_pdfPageCount, &handle, page);
        return DeliverPage(loaded, handle, buffer, bufferSize);
    });
}

void CImgFcnv::ClosePageFile() { m_pageFilePath.clear(); }

}  // namespace zq
