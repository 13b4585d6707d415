// The module's own glue on Windows: DllMain. As on other systems, attaching pins the
// parallel runtime (its worker threads outlive every batch job, so a host that frees the
// library must not unload the code they wait in) and detaching drops the three run-time
// modules the library bound. The runtime is pinned by its module name: the address of an
// OpenMP function seen from here is this module's import stub, not the runtime's code.
#include "frame/pdf_writer_binding.h"
#include "frame/toolkit_binding.h"
#include "winapi.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE runtime = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, WIDE("libgomp-1.dll"), &runtime);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Freed by the host (not the process ending, when other modules may be gone already).
        zq::UnbindImagingToolkit();
        zq::UnbindPdfWriter();
    }
    return TRUE;
}
