// Slots whose operations have not been built yet. Each subsystem removes its block here
// when it defines the slot in its own folder.
#include "frame/img_fcnv.h"

namespace zq {

// --- xps ---
bool CImgFcnv::IsXpsWriterInstalled() { return false; }
// --- end xps ---

// --- output ---
FcnvResult CImgFcnv::SaveImageFile(const std::uint8_t*, std::uint32_t, bool, const WCHAR*,
                                   ImgFileType, std::int32_t) {
    return FCNV_E_BAD_ARGUMENT;
}
FcnvResult CImgFcnv::SplitToBmpFiles(const WCHAR*, const WCHAR*, std::int32_t*, HWND,
                                     std::uint32_t) {
    return FCNV_E_BAD_ARGUMENT;
}
FcnvResult CImgFcnv::SaveMultiImageFile(const ImageFileList*, std::int32_t, bool, const WCHAR*,
                                        ImgFileType, std::int32_t, HWND, std::uint32_t) {
    return FCNV_E_BAD_ARGUMENT;
}
// --- end output ---

// --- batch ---
FcnvResult CImgFcnv::ConvertFilesToPdf(const ImageFileList*, std::int32_t, bool, const WCHAR*,
                                       std::int32_t, const WCHAR*, std::uint8_t) {
    return FCNV_E_BAD_ARGUMENT;
}
// --- end batch ---

}  // namespace zq
