#include "spooler_printers.h"

#include <atomic>
#include <mutex>
#include <new>

#include "utf.h"
#include "winapi/gdi.h"
#include "winapi/kernel.h"

namespace winapi {

const char16_t kXpsWriterName[] = u"Microsoft XPS Document Writer";

namespace {

struct PrinterRegistry {
    std::mutex mutex;
    std::vector<InstalledPrinter> printers{{kXpsWriterName, kXpsWriterName, u"PORTPROMPT:"}};
};

PrinterRegistry& Registry() {
    static auto* registry = new PrinterRegistry;
    return *registry;
}

std::atomic<int> g_pendingFault{WINAPI_TEST_FAULT_NONE};

std::u16string Copy(LPCWSTR text) {
    return text == nullptr ? std::u16string() : std::u16string(text, Utf16Length(text));
}

}  // namespace

std::vector<InstalledPrinter> InstalledPrinters() {
    PrinterRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.printers;
}

bool IsXpsPrinter(LPCWSTR deviceName) {
    if (deviceName == nullptr) return false;
    const std::u16string name = Copy(deviceName);
    for (const InstalledPrinter& printer : InstalledPrinters()) {
        if (printer.name == name) return printer.driver == kXpsWriterName;
    }
    return false;
}

bool ConsumeGdiFault(WinapiTestGdiFault fault) {
    int expected = fault;
    return g_pendingFault.compare_exchange_strong(expected, WINAPI_TEST_FAULT_NONE);
}

}  // namespace winapi

WINAPI_EXPORT void WINAPI WinapiTestSetPrinters(const WinapiTestPrinter* printers, DWORD count) {
    try {
        std::vector<winapi::InstalledPrinter> list;
        for (DWORD i = 0; printers != nullptr && i < count; ++i) {
            list.push_back({winapi::Copy(printers[i].printerName),
                            winapi::Copy(printers[i].driverName),
                            winapi::Copy(printers[i].portName)});
        }
        winapi::PrinterRegistry& registry = winapi::Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.printers.swap(list);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
}

WINAPI_EXPORT void WINAPI WinapiTestResetPrinters(void) {
    const WinapiTestPrinter xps{winapi::kXpsWriterName, winapi::kXpsWriterName, u"PORTPROMPT:"};
    WinapiTestSetPrinters(&xps, 1);
}

WINAPI_EXPORT void WINAPI WinapiTestFailNextGdiCall(WinapiTestGdiFault fault) {
    winapi::g_pendingFault.store(fault);
}
