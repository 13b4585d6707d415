// The five exports. The module holds at most one open document; a lock keeps its state
// whole when calls come from several threads, and no exception leaves a call.
#include <memory>
#include <mutex>

#include "pdf_document.h"
#include "win_file.h"
#include "zqimgpdf.h"

namespace {

// Turns the C calls into work on one process-wide document and reports each outcome as 1 or 0. An
// open call fills g_document, setup and page calls need it filled, and close empties it, so the
// order is open, optional setup, pages, close. Both globals are touched only from bodies run by
// Guarded, which holds the lock for the whole call.
std::mutex g_lock;
std::unique_ptr<zqpdf::PdfDocument> g_document;

template <typename Body>
std::int32_t Guarded(Body body) {
    try {
        // The lock is taken inside the try, so a failure to lock also ends as 0.
        std::lock_guard<std::mutex> hold(g_lock);
        return body() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

bool OpenDocument(const char* path, bool replace) {
    if (g_document) return false;
    WideString output;
    if (!zqpdf::ToWide(path, output)) return false;
    g_document = zqpdf::PdfDocument::Create(output, replace);
    return g_document != nullptr;
}

}  // namespace

extern "C" {

ZQIMGPDF_API int32_t ZqImgPdfOpen(const char* path) {
    return Guarded([&] { return OpenDocument(path, false); });
}

ZQIMGPDF_API int32_t ZqImgPdfOpenOverWrite(const char* path, int32_t overwrite) {
    return Guarded([&] { return OpenDocument(path, overwrite != 0); });
}

ZQIMGPDF_API int32_t ZqImgPdfSetup(int32_t mode, const char* text) {
    return Guarded([&] { return g_document && g_document->Setup(mode, text); });
}

ZQIMGPDF_API int32_t ZqImgPdfFileWrite(const char* pagePath, const PdfPageRecord* page) {
    return Guarded([&] {
        if (!g_document || page == nullptr) return false;
        WideString path;
        if (!zqpdf::ToWide(pagePath, path)) return false;
        return g_document->AddPage(path, *page);
    });
}

ZQIMGPDF_API int32_t ZqImgPdfClose(void) {
    return Guarded([&] {
        if (!g_document) return false;
        // Emptying the global first means a failed Finish still frees the slot for the next open.
        std::unique_ptr<zqpdf::PdfDocument> document = std::move(g_document);
        return document->Finish();
    });
}

}  // extern "C"
