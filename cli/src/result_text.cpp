#include "result_text.h"

#include <cstdio>

namespace fcnv {

const char* ResultMeaning(FcnvResult result) {
    switch (result) {
        case FCNV_OK: return "success";
        case FCNV_E_SINGLE_PAGE: return "the file has only one page (or none), or is a PDF without pages";
        case FCNV_E_BAD_ARGUMENT: return "bad argument (no such page, or a type or count out of range)";
        case FCNV_E_OUT_OF_MEMORY: return "out of memory";
        case FCNV_E_BUFFER: return "the bitmap does not fit the buffer, or its memory could not be accessed";
        case FCNV_E_BAD_DIB: return "the bitmap handed in is too small or inconsistent";
        case FCNV_E_NO_PAGE_FILE: return "no page file is open";
        case FCNV_E_NOT_ACCEPTED_PDF: return "the file is not a PDF that the reader accepts";
        case FCNV_E_NO_PDF_PAGE: return "the PDF has no such page, or the page holds no image the reader accepts";
        case FCNV_E_TEMP_IMAGE: return "the temporary image of a PDF page could not be written";
        case FCNV_E_OUTPUT_FILE: return "the output file could not be created or written";
        case FCNV_E_OPTIONS: return "the toolkit's default options are unavailable";
        case FCNV_E_FILE_INFO: return "the toolkit could not describe the file (missing, unreadable or of an unknown format)";
        case FCNV_E_LOAD: return "loading an image failed";
        case FCNV_E_SAVE: return "saving an image failed";
        case FCNV_E_DIB_CONVERSION: return "a bitmap could not be turned into a DIB or back, or a listed file failed to load";
        case FCNV_E_COLOR_RESOLUTION: return "reducing the colour depth failed";
        case FCNV_E_PDF_OPEN: return "the PDF writer failed to open the document";
        case FCNV_E_PDF_SETUP: return "the PDF writer failed to set up the document";
        case FCNV_E_PDF_PAGE: return "the PDF writer failed to write a page";
        case FCNV_E_PDF_CLOSE: return "the PDF writer failed to close the document";
        case -41: return "the XPS printer could not be opened (is it installed?)";
        case -42: return "the XPS print job could not be started";
        case -43: return "an XPS page could not be started";
        case -44: return "an XPS page could not be finished";
        case -45: return "an image could not be drawn onto an XPS page";
        case -46: return "the XPS page's mapping mode could not be set";
        case -47: return "the XPS page's stretching mode could not be set";
        default: break;
    }
    return "unknown result code";
}

void ReportFailure(const char* command, const char* operation, FcnvResult result) {
    std::fprintf(stderr, "fcnv %s: %s failed with %d: %s\n", command, operation, static_cast<int>(result),
                 ResultMeaning(result));
}

void ReportProblem(const char* command, const std::string& message) {
    std::fprintf(stderr, "fcnv %s: %s\n", command, message.c_str());
}

}  // namespace fcnv
