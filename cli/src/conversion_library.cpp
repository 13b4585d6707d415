#include "conversion_library.h"

namespace fcnv {

ConversionLibrary::ConversionLibrary() {
    module_ = LoadLibraryW(u"ZqPmFcnv.dll");
    if (module_ == nullptr) {
        problem_ = "the library ZqPmFcnv could not be loaded (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    auto factory = reinterpret_cast<PFN_CreateImgFcnvClass>(
        reinterpret_cast<void*>(GetProcAddress(module_, "CreateImgFcnvClass")));
    if (factory == nullptr) {
        problem_ = "the library ZqPmFcnv has no CreateImgFcnvClass";
        return;
    }
    object_ = factory();
    if (object_ == nullptr)
        problem_ = "CreateImgFcnvClass returned no object: a module of the imaging toolkit or the PDF "
                   "writer (Ltfil15u, Ltkrn15u, ZqImgPdf) could not be loaded or bound";
}

// The module stays loaded until the process ends: the batch job's parallel runtime keeps
// its worker threads, and unloading the code under them would bring the process down.
ConversionLibrary::~ConversionLibrary() {
    if (object_ != nullptr) object_->Release();
}

}  // namespace fcnv
