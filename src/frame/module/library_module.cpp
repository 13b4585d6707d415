// Library unload: when the module leaves the process, it drops the three run-time modules
// it bound. Nothing happens at load time; binding is the factory's.
#include "frame/pdf_writer_binding.h"
#include "frame/toolkit_binding.h"

namespace {

__attribute__((destructor)) void UnloadBoundModules() {
    zq::UnbindImagingToolkit();
    zq::UnbindPdfWriter();
}

}  // namespace
