// Test-only control of the platform layer's printing: which printers are installed, and a
// one-shot failure of a chosen printing call. Exported by the build tree's libwinapi.so when
// the tests are built (testing/test_controls.cpp), never by the installed one; hosts and the
// library never include this.
#pragma once

#include "winapi/types.h"

typedef struct WinapiTestPrinter {
    LPCWSTR printerName;
    LPCWSTR driverName;
    LPCWSTR portName;
} WinapiTestPrinter;

// Replaces the installed printers (copied; the first one is the default). A count of 0
// leaves none. Contexts already open keep working.
WINAPI_EXPORT void WINAPI WinapiTestSetPrinters(const WinapiTestPrinter* printers, DWORD count);
// Back to the installation of a fresh process: the XPS document writer alone.
WINAPI_EXPORT void WINAPI WinapiTestResetPrinters(void);

typedef enum WinapiTestGdiFault {
    WINAPI_TEST_FAULT_NONE = 0,
    WINAPI_TEST_FAULT_START_DOC,
    WINAPI_TEST_FAULT_START_PAGE,
    WINAPI_TEST_FAULT_END_PAGE,
    WINAPI_TEST_FAULT_STRETCH_BLT,
    WINAPI_TEST_FAULT_SET_MAP_MODE,
    WINAPI_TEST_FAULT_SET_STRETCH_BLT_MODE,
    WINAPI_TEST_FAULT_END_DOC,  // the job is then abandoned: no file
} WinapiTestGdiFault;

// The next call of that function (on any thread) fails as if the device had refused it.
WINAPI_EXPORT void WINAPI WinapiTestFailNextGdiCall(WinapiTestGdiFault fault);

// How many GDI objects (bitmaps and device contexts, stock objects aside) exist now, so that
// tests can see that every path releases what it made.
WINAPI_EXPORT DWORD WINAPI WinapiTestGdiObjectCount(void);
