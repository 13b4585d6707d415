/*
 * Acquires the library in three steps (module, factory, object) and stops at the first that fails,
 * leaving a text in problem_ and object_ null. The constructor does not report failure by itself,
 * so callers test Object() before use.
 */
#include "conversion_library.h"

namespace fcnv {

ConversionLibrary::ConversionLibrary() {
    module_ = LoadLibraryW(WIDE("ZqPmFcnv.dll"));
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

ConversionLibrary::~ConversionLibrary() {
    // The object goes first because its code lives in the module; after FreeLibrary the Release
    // call would jump into unmapped memory.
    if (object_ != nullptr) object_->Release();
    if (module_ != nullptr) FreeLibrary(module_);
}

}  // namespace fcnv
