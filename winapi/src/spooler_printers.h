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

// True once when the test control asked this call to fail.
bool ConsumeGdiFault(WinapiTestGdiFault fault);

}  // namespace winapi
