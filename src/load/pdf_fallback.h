// The toolkit as the second PDF reader: where the library's own reader refuses a file
// (-11) or a page (-12), or finds no pages in it (-1, a cross-reference or object stream it
// does not read), the loaders go on through the toolkit, which reads PDFs of every kind. A
// file that neither takes keeps the reader's code.
#pragma once

#include <optional>

#include "ZqPmFcnv.h"
#include "frame/toolkit_records.h"
#include "pdf/pdf_reader.h"
#include "pdf/temp_image_lock.h"

namespace zq {

inline bool ToolkitReadsPdfInstead(FcnvResult readerResult) {
    return readerResult == FCNV_E_NOT_ACCEPTED_PDF || readerResult == FCNV_E_NO_PDF_PAGE ||
           readerResult == FCNV_E_SINGLE_PAGE;
}

// The result of a toolkit failure on a PDF the reader refused: a page the document does not
// have is a missing PDF page, any other failure keeps the reader's code.
inline FcnvResult PdfFallbackFailure(int toolkitStatus, FcnvResult readerResult) {
    return toolkitStatus == kToolkitPageNotFound ? FCNV_E_NO_PDF_PAGE : readerResult;
}

// A PDF's page as the loaders read it: the library's reader finds the page (writing
// nothing), and a page it takes is written into the temporary page image (`imagePath`)
// under `imageLock`, which stays held until the toolkit has read that file. The reader's
// result: 0 for the page image, a code the toolkit reads the PDF itself for (no lock held),
// or the failure to return (-14 when the lock could not be had).
inline FcnvResult ReadPdfPageImage(CPdfReader& reader, const WCHAR* path, std::int32_t page,
                                   std::int32_t* pageCount, PathBuffer& imagePath,
                                   std::optional<TempImageLock>& imageLock) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t bitsPerPixel = 0;
    PdfImageQuery query{path, &width, &height, &bitsPerPixel, page, pageCount};
    FcnvResult readerResult = reader.FindPdfPageImage(&query);
    if (readerResult == FCNV_OK) {
        imageLock.emplace();
        if (!imageLock->Held()) return FCNV_E_TEMP_IMAGE;
        readerResult = reader.WriteFoundPageImage(query, imagePath);
    }
    if (ToolkitReadsPdfInstead(readerResult)) imageLock.reset();
    return readerResult;
}

}  // namespace zq
