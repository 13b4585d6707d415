// The test controls of winapi/test_printers.h, built into the build tree's libwinapi.so when
// the tests are built; the installed platform layer has none of them.
#include "winapi/test_printers.h"

#include <vector>

#include "export_guard.h"
#include "gdi_objects.h"
#include "spooler_printers.h"
#include "winapi/kernel.h"

WINAPI_EXPORT void WINAPI WinapiTestSetPrinters(const WinapiTestPrinter* printers, DWORD count) {
    winapi::GuardExport([&] {
        std::vector<winapi::InstalledPrinter> list;
        for (DWORD i = 0; printers != nullptr && i < count; ++i) {
            list.push_back({winapi::CopyWide(printers[i].printerName), winapi::CopyWide(printers[i].driverName),
                            winapi::CopyWide(printers[i].portName)});
        }
        winapi::ReplaceInstalledPrinters(std::move(list));
    });
}

WINAPI_EXPORT void WINAPI WinapiTestResetPrinters(void) {
    const WinapiTestPrinter xps{winapi::kXpsWriterName, winapi::kXpsWriterName, u"PORTPROMPT:"};
    WinapiTestSetPrinters(&xps, 1);
}

WINAPI_EXPORT void WINAPI WinapiTestFailNextGdiCall(WinapiTestGdiFault fault) { winapi::ArmGdiFault(fault); }

WINAPI_EXPORT DWORD WINAPI WinapiTestGdiObjectCount(void) { return winapi::LiveGdiObjectCount(); }
