/*
 * Keeps the process-wide printer list and a one-shot fault switch. The list is read and replaced
 * as a whole under its mutex, and readers work on copies, so no reference into it leaves the lock.
 * The switch is a separate atomic that needs no lock.
 */
#include "spooler_printers.h"

#include <atomic>
#include <mutex>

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

// The object is deliberately not deleted, so code that runs during process exit can still use the
// mutex and the list.
PrinterRegistry& Registry() {
    static auto* registry = new PrinterRegistry;
    return *registry;
}

std::atomic<int> g_pendingFault{WINAPI_TEST_FAULT_NONE};

}  // namespace

std::u16string CopyWide(LPCWSTR text) {
    return text == nullptr ? std::u16string() : std::u16string(text, Utf16Length(text));
}

std::vector<InstalledPrinter> InstalledPrinters() {
    PrinterRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.printers;
}

bool IsXpsPrinter(LPCWSTR deviceName) {
    if (deviceName == nullptr) return false;
    const std::u16string name = CopyWide(deviceName);
    for (const InstalledPrinter& printer : InstalledPrinters()) {
        if (printer.name == name) return printer.driver == kXpsWriterName;
    }
    return false;
}

void ReplaceInstalledPrinters(std::vector<InstalledPrinter> printers) {
    PrinterRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The old list ends up in the parameter, which is destroyed after the lock is released.
    registry.printers.swap(printers);
}

void ArmGdiFault(WinapiTestGdiFault fault) { g_pendingFault.store(fault); }

// Clears the switch only if it holds exactly this fault; another armed fault stays for its own
// call. The exchange is atomic, so of two threads asking at once only one gets true.
bool ConsumeGdiFault(WinapiTestGdiFault fault) {
    int expected = fault;
    return g_pendingFault.compare_exchange_strong(expected, WINAPI_TEST_FAULT_NONE);
}

}  // namespace winapi
