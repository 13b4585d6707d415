// Print jobs on printer contexts: the document goes to the XPS document writer, which
// writes the file named in the job's description.
#include <atomic>

#include "export_guard.h"
#include "gdi_objects.h"
#include "native_path.h"
#include "spooler_printers.h"
#include "winapi/kernel.h"
#include "xps_document_writer.h"

using winapi::DcObject;
using winapi::GdiObject;

namespace {

std::shared_ptr<DcObject> FindPrinterDc(HDC hdc) {
    std::shared_ptr<DcObject> dc = winapi::FindDc(hdc);
    if (dc && dc->kind != GdiObject::Kind::PrinterDc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return dc;
}

std::atomic<int> g_nextJob{1};

}  // namespace

WINAPI_EXPORT int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
    if (winapi::ConsumeGdiFault(WINAPI_TEST_FAULT_START_DOC)) return SP_ERROR;
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = FindPrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (lpdi == nullptr || dc->job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    return winapi::GuardExport<int>(SP_ERROR, [&]() -> int {
        // The writer has no dialog to ask for a file: the job must name one.
        std::string output;
        if (lpdi->lpszOutput == nullptr || !winapi::ToNativePath(lpdi->lpszOutput, output)) {
            if (lpdi->lpszOutput == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
            return SP_ERROR;
        }
        dc->job = winapi::XpsDocumentWriter::Create(output);
        if (!dc->job) return SP_ERROR;
        return g_nextJob.fetch_add(1);
    });
}

WINAPI_EXPORT int WINAPI StartPage(HDC hdc) {
    if (winapi::ConsumeGdiFault(WINAPI_TEST_FAULT_START_PAGE)) return SP_ERROR;
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = FindPrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->job || dc->job->PageOpen()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    return dc->job->BeginPage() ? 1 : SP_ERROR;
}

WINAPI_EXPORT int WINAPI EndPage(HDC hdc) {
    if (winapi::ConsumeGdiFault(WINAPI_TEST_FAULT_END_PAGE)) return SP_ERROR;
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = FindPrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->job || !dc->job->PageOpen()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    return winapi::GuardExport<int>(SP_ERROR, [&] { return dc->job->EndPage() ? 1 : SP_ERROR; });
}

// Completes the file; an open page is ended first, with what was drawn on it.
WINAPI_EXPORT int WINAPI EndDoc(HDC hdc) {
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = FindPrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    std::unique_ptr<winapi::XpsDocumentWriter> job = std::move(dc->job);
    if (winapi::ConsumeGdiFault(WINAPI_TEST_FAULT_END_DOC)) return SP_ERROR;
    // An unfinished job goes with its temporary file when `job` does, also on the way out of
    // a failed allocation.
    return winapi::GuardExport<int>(SP_ERROR, [&] { return job->Finish() ? 1 : SP_ERROR; });
}

WINAPI_EXPORT int WINAPI AbortDoc(HDC hdc) {
    auto lock = winapi::LockGdi();
    std::shared_ptr<DcObject> dc = FindPrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    dc->job.reset();
    return 1;
}
