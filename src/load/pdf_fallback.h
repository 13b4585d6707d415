// The toolkit as the second PDF reader: where the library's own reader refuses a file
// (-11) or a page (-12), or finds no pages in it (-1, a cross-reference or object stream it
// does not read), the loaders go on through the toolkit, which reads PDFs of every kind. A
// file that neither takes keeps the reader's code.
#pragma once

#include "ZqPmFcnv.h"
#include "frame/toolkit_records.h"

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

}  // namespace zq
