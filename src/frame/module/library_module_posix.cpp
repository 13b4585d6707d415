// The module's own glue on POSIX: what happens when the library enters and leaves a process.
//
// Leaving: the library drops the three run-time modules it bound. Entering: no binding
// (that is the factory's); only the parallel runtime that the batch job runs on is pinned,
// because its worker threads outlive every job, and a host that unloads the library must
// not unload the code those threads wait in.
#include <dlfcn.h>
#include <omp.h>

#include "frame/pdf_writer_binding.h"
#include "frame/toolkit_binding.h"

namespace {

__attribute__((constructor)) void PinParallelRuntime() {
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&omp_get_max_threads), &info) == 0 || info.dli_fname == nullptr)
        return;
    // Takes a reference that is never given back: the runtime stays for the process's life.
    ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

__attribute__((destructor)) void UnloadBoundModules() {
    zq::UnbindImagingToolkit();
    zq::UnbindPdfWriter();
}

}  // namespace
