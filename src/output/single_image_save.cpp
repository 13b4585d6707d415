// Slot 6: one packed DIB from the host's memory saved as a file. Raster types go to the
// toolkit; XPS is printed.
#include "common/dib_bits.h"
#include "common/type_codes.h"
#include "frame/img_fcnv.h"
#include "frame/lead_bitmap.h"
#include "frame/result_boundary.h"
#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"
#include "output/output_name.h"
#include "xps/xps_print.h"

namespace zq {
namespace {

// The toolkit path of the save (every type but XPS).
FcnvResult SaveDibWithToolkit(CImgFcnv& object, const std::uint8_t* dib, std::uint32_t dibSize, bool bilevel,
                              const WCHAR* outputName, std::int32_t format, std::int32_t qualityFactor);

}  // namespace

FcnvResult CImgFcnv::SaveImageFile(const std::uint8_t* dib, std::uint32_t dibSize, bool bilevel,
                                   const WCHAR* outputPath, ImgFileType type,
                                   std::int32_t typeOption) {
    return GuardResult([&]() -> FcnvResult {
        if (dib == nullptr || outputPath == nullptr) return FCNV_E_BAD_ARGUMENT;
        WideString outputName;
        const FcnvResult named = ComposeOutputName(outputPath, type, outputName);
        if (named != FCNV_OK) return named;
        if (type == IMG_FILE_PDF) return FCNV_E_BAD_ARGUMENT;
        if (type == IMG_FILE_XPS) return PrintDibToXps(*this, dib, dibSize, bilevel, outputName.c_str());
        return SaveDibWithToolkit(*this, dib, dibSize, bilevel, outputName.c_str(),
                                  GetToolkitFormat(type, typeOption), GetQualityFactor(type, typeOption));
    });
}

namespace {

FcnvResult SaveDibWithToolkit(CImgFcnv& object, const std::uint8_t* dib, std::uint32_t dibSize, bool bilevel,
                              const WCHAR* outputName, std::int32_t format, std::int32_t qualityFactor) {
    if (dib == nullptr) return FCNV_E_BAD_ARGUMENT;
    CLeadBitmap bitmap;
    const std::uint8_t* bits = LocateDibBits(dib, dibSize);
    if (bits == nullptr) return FCNV_E_BAD_DIB;
    if (object.Track(toolkit::ConvertFromDib(bitmap.Get(), reinterpret_cast<const BITMAPINFO*>(dib), bits)) <
        1) {
        return FCNV_E_DIB_CONVERSION;
    }
    const int saved = object.Track(
        toolkit::SaveFile(outputName, bitmap.Get(), format, bilevel ? 1 : 0, qualityFactor, 0, nullptr));
    if (saved >= 1) return FCNV_OK;
    // Whatever the toolkit left under the name goes; the requested path is never touched.
    DeleteComposedOutput(outputName);
    return saved == kToolkitFileWrite || saved == kToolkitFileCreate ? FCNV_E_OUTPUT_FILE
                                                                     : FCNV_E_SAVE;
}

}  // namespace

}  // namespace zq
