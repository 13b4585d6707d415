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
    if (object_ != nullptr) return;
    // The factory says only that a module failed: the one that does not load is named.
    static const char* const kModules[] = {"Ltkrn15u", "Ltfil15u", "ZqImgPdf"};
    for (const char* name : kModules) {
        WideString file;
        for (const char* c = name; *c != '\0'; ++c) file.push_back(static_cast<WCHAR>(*c));
        file += WIDE(".dll");
        HMODULE module = LoadLibraryW(file.c_str());
        if (module == nullptr) {
            problem_ = std::string("CreateImgFcnvClass returned no object: the module ") + name +
                       " could not be loaded (error " + std::to_string(GetLastError()) + ")";
            return;
        }
        FreeLibrary(module);
    }
    problem_ =
        "CreateImgFcnvClass returned no object: a module of the imaging toolkit or the PDF "
        "writer (Ltfil15u, Ltkrn15u, ZqImgPdf) could not be bound";
}

ConversionLibrary::~ConversionLibrary() {
    // The object goes first because its code lives in the module; after FreeLibrary the Release
    // call would jump into unmapped memory.
    if (object_ != nullptr) object_->Release();
    if (module_ != nullptr) FreeLibrary(module_);
}

}  // namespace fcnv
