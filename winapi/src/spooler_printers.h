// The installed printers as the spooler knows them, and the test-only fault switch.
#pragma once

#include <string>
#include <vector>

#include "winapi/test_printers.h"
#include "winapi/types.h"

namespace winapi {

struct InstalledPrinter {
    std::u16string name;
    std::u16string driver;
    std::u16string port;
};

// The name and driver of the one printer a fresh process has.
extern const char16_t kXpsWriterName[];

std::vector<InstalledPrinter> InstalledPrinters();

// True when the printer of that device name exists and is driven by the XPS writer.
bool IsXpsPrinter(LPCWSTR deviceName);

// A copy of a zero-terminated name (empty for null).
std::u16string CopyWide(LPCWSTR text);

// What the test controls change: the installed printers (the first one is the default) and
// the one printing call that fails next.
void ReplaceInstalledPrinters(std::vector<InstalledPrinter> printers);
void ArmGdiFault(WinapiTestGdiFault fault);

// True once when the test control asked this call to fail.
bool ConsumeGdiFault(WinapiTestGdiFault fault);

}  // namespace winapi
