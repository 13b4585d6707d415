// EnumPrintersW at level 2: the PRINTER_INFO_2W entries first, their strings behind them
// in the same buffer, sized by the Windows two-call protocol.
#include <cstring>

#include "export_guard.h"
#include "spooler_printers.h"
#include "winapi/gdi.h"
#include "winapi/kernel.h"

namespace {

// Bytes, not units, with the terminator: "RAW" takes (3 + 1) * 2 = 8.
std::size_t StringBytes(const std::u16string& text) { return (text.size() + 1) * sizeof(WCHAR); }

// Entries that the flags ask for: local printers for LOCAL, the default (the first) for
// DEFAULT alone. There are no network connections.
std::vector<winapi::InstalledPrinter> Selected(DWORD flags) {
    std::vector<winapi::InstalledPrinter> all = winapi::InstalledPrinters();
    // Tested before DEFAULT, so a call with both flags gets the whole list. Flags that match
    // neither test give an empty list, which the caller reports as success with a count of zero.
    if ((flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) != 0) return all;
    if ((flags & PRINTER_ENUM_DEFAULT) != 0 && !all.empty()) {
        all.resize(1);
        return all;
    }
    return {};
}

}  // namespace

WINAPI_EXPORT BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level,
                                        LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                                        LPDWORD pcReturned) {
    if (pcbNeeded == nullptr || pcReturned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcReturned = 0;
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (Name != nullptr && Name[0] != 0) {
        // Only this machine's printers are known.
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return winapi::GuardExport<BOOL>(FALSE, [&]() -> BOOL {
        // One snapshot serves both the sizing and the filling, so a list replaced meanwhile cannot
        // make the strings outgrow the checked size. Between two calls the list may still change,
        // and the second can then ask for more.
        const std::vector<winapi::InstalledPrinter> printers = Selected(Flags);
        std::size_t needed = printers.size() * sizeof(PRINTER_INFO_2W);
        for (const winapi::InstalledPrinter& p : printers) {
            // These five terms must match the five strings placed below, or the copying would run
            // past the size checked. The XPS writer alone needs 60 + 60 + 24 + 18 + 8 = 170 bytes
            // beside its entry.
            needed += StringBytes(p.name) + StringBytes(p.driver) + StringBytes(p.port) +
                      StringBytes(u"winprint") + StringBytes(u"RAW");
        }
        *pcbNeeded = static_cast<DWORD>(needed);
        // The needed size is already stored here, so a failing first call tells the caller what to
        // allocate. With nothing to list, needed is 0 and even a null buffer passes.
        if (needed > cbBuf || (needed > 0 && pPrinterEnum == nullptr)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        auto* entries = reinterpret_cast<PRINTER_INFO_2W*>(pPrinterEnum);
        LPBYTE strings = pPrinterEnum + printers.size() * sizeof(PRINTER_INFO_2W);
        // Copies a string with its terminator, moves the write position behind it and returns
        // where it began. The pointers put in the entries therefore lead into the caller's own
        // buffer and last only as long as it does.
        auto place = [&strings](const std::u16string& text) {
            auto* target = reinterpret_cast<LPWSTR>(strings);
            std::memcpy(strings, text.c_str(), StringBytes(text));
            strings += StringBytes(text);
            return target;
        };
        for (std::size_t i = 0; i < printers.size(); ++i) {
            // Built in a local and copied in as bytes, because the caller's byte buffer need not
            // be aligned for the structure; fields not set here stay zero.
            PRINTER_INFO_2W entry{};
            entry.pPrinterName = place(printers[i].name);
            entry.pDriverName = place(printers[i].driver);
            entry.pPortName = place(printers[i].port);
            entry.pPrintProcessor = place(u"winprint");
            entry.pDatatype = place(u"RAW");
            entry.Attributes = PRINTER_ATTRIBUTE_LOCAL | (i == 0 ? PRINTER_ATTRIBUTE_DEFAULT : 0);
            entry.Priority = entry.DefaultPriority = 1;
            std::memcpy(&entries[i], &entry, sizeof entry);
        }
        *pcReturned = static_cast<DWORD>(printers.size());
        return TRUE;
    });
}
