// Detection of the XPS printer (slot 5) and the start of a print job on it.
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "frame/img_fcnv.h"
#include "xps/xps_print.h"

namespace zq {

// Looks for an XPS driver among the local and connected printers, and separately opens a device
// context on the printer of this fixed name and starts a document there. The check goes by driver
// name and the job by printer name, so a renamed printer can pass the first and still fail the
// second. On FCNV_OK the open job and its context pass to the caller; on failure the caller's
// handle stays null.
const WCHAR kXpsPrinterName[] = WIDE("Microsoft XPS Document Writer");

namespace {

constexpr DWORD kPrinterEnumFlags =
    PRINTER_ENUM_DEFAULT | PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;  // 7
constexpr WideStringView kXpsDriverMark = WIDE("Microsoft XPS");

bool AnyXpsDriver() {
    DWORD needed = 0;
    DWORD returned = 0;
    // The sizing call: success means there is nothing to list.
    if (EnumPrintersW(kPrinterEnumFlags, nullptr, 2, nullptr, 0, &needed, &returned)) return false;
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed, 0);
    if (!EnumPrintersW(kPrinterEnumFlags, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
        return false;
    }
    // The second bound keeps every whole record inside the buffer, whatever count the call
    // returned.
    for (DWORD i = 0; i < returned && (i + 1) * sizeof(PRINTER_INFO_2W) <= buffer.size(); ++i) {
        PRINTER_INFO_2W entry;
        // The copied pDriverName still points into buffer, which must outlive the search.
        std::memcpy(&entry, buffer.data() + i * sizeof(PRINTER_INFO_2W), sizeof entry);
        if (entry.pDriverName == nullptr) continue;
        if (WideStringView(entry.pDriverName).find(kXpsDriverMark) != WideStringView::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool CImgFcnv::IsXpsWriterInstalled() {
    try {
        return AnyXpsDriver();
    } catch (...) {
        return false;  // exhausted memory
    }
}

FcnvResult StartXpsDocument(const WCHAR* outputName, HDC* printer) {
    *printer = nullptr;
    DOCINFOW job{};
    job.cbSize = sizeof job;
    job.lpszDocName = outputName;
    job.lpszOutput = outputName;
    job.lpszDatatype = nullptr;
    job.fwType = 0;
    HDC context = CreateDCW(kXpsPrinterName, kXpsPrinterName, nullptr, nullptr);
    if (context == nullptr) return FCNV_E_XPS_NO_PRINTER;
    if (StartDocW(context, &job) <= 0) {
        EndDoc(context);
        DeleteDC(context);
        return FCNV_E_XPS_DOCUMENT;
    }
    *printer = context;
    return FCNV_OK;
}

}  // namespace zq
