// The module's own glue on Windows: DllMain. As on other systems, attaching pins the
// parallel runtime (its worker threads outlive every batch job, so a host that frees the
// library must not unload the code they wait in) and detaching drops the three run-time
// modules the library bound. The C++ runtime is pinned too: each time it is loaded afresh it
// sets itself up anew and keeps about 19 KB of that when unloaded, so a host that loads and
// frees the library in a loop would grow without bound. The runtimes are pinned by their
// module names: the address of a function seen from here is this module's import stub, not
// the runtime's code.
#include <initializer_list>

#include "frame/pdf_writer_binding.h"
#include "frame/toolkit_binding.h"
#include "winapi.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        for (const WCHAR* name : {WIDE("libgomp-1.dll"), WIDE("libstdc++-6.dll")}) {
            HMODULE runtime = nullptr;
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &runtime);
        }
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Freed by the host (not the process ending, when other modules may be gone already).
        zq::UnbindImagingToolkit();
        zq::UnbindPdfWriter();
    }
    return TRUE;
}
