// The PDF reader's page extraction as its tests drive it: a scratch folder of PDFs and one
// call that extracts a page and reads the temporary file it wrote.
#pragma once

#include <string>
#include <vector>

#include "pdf/pdf_reader.h"
#include "scanner_pdf.h"
#include "temp_env.h"

namespace zqextract {

using zq::CPdfReader;
using zq::PathBuffer;
using zq::PdfImageQuery;

inline std::string Narrow(const PathBuffer& path) {
    std::string out;
    for (std::int32_t i = 0; i < path.Length(); ++i) out += static_cast<char>(path.Data()[i]);
    return out;
}

struct Extraction {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t bits = 0;
    std::int32_t pageCount = -1;
    PathBuffer path;
    FcnvResult result = 1;
    std::string file;  // the written temporary file
};

inline Extraction Extract(const std::string& pdfPath, std::int32_t page, std::int32_t pageCount = -1) {
    Extraction e;
    e.pageCount = pageCount;
    const WideString wide = zqsupport::Wide(pdfPath);
    PdfImageQuery query{wide.c_str(), &e.width, &e.height, &e.bits, page, &e.pageCount};
    CPdfReader reader;
    e.result = reader.ExtractPdfPageImage(&query, e.path);
    if (e.result == FCNV_OK) e.file = zqsupport::ReadFileBytes(Narrow(e.path));
    return e;
}

}  // namespace zqextract

class ExtractionTest : public ScratchTest {
protected:
    std::string WritePdf(const std::vector<zqsupport::PdfPage>& pages, const zqsupport::PdfLayout& layout = {},
                         const std::string& name = "doc.pdf") {
        zqsupport::WriteFileBytes(Scratch(name), zqsupport::BuildScannerPdf(pages, layout));
        return Scratch(name);
    }
    zqsupport::PdfPage Ccitt(int width, int height, int seed) {
        return zqsupport::CcittPage(zqsupport::BilevelPattern(width, height, seed), Scratch("g3.tif"));
    }
};
