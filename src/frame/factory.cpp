// The library's entry point: binds the run-time modules and creates conversion objects.
#include <new>

#include "frame/img_fcnv.h"
#include "frame/pdf_writer_binding.h"
#include "frame/toolkit_binding.h"

ZQPMFCNV_API IImgFcnv* ZQPMFCNV_CALL CreateImgFcnvClass() {
    // Every step runs on every call, whatever an earlier one gave.
    const bool toolkit = zq::BindImagingToolkit();
    const bool writer = zq::BindPdfWriter();
    if (!toolkit || !writer) return nullptr;
    return new (std::nothrow) zq::CImgFcnv();
}
