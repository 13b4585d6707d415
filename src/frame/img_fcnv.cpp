/*
 * Creates and destroys the conversion object and stores its load bit depth; Release frees the
 * object itself, so no call may follow it.
 */
#include "frame/img_fcnv.h"

namespace zq {

CImgFcnv::CImgFcnv() = default;

CImgFcnv::~CImgFcnv() = default;

void CImgFcnv::Release() { delete this; }

#if defined(ZQPMFCNV_EXPLICIT_SLOT0)
void* CImgFcnv::ScalarDeletingDestructor(unsigned int flags) {
    this->~CImgFcnv();
    // Bit 0 asks for the storage to be freed too: flags 1 destroys and frees, 0 only destroys.
    if ((flags & 1u) != 0) ::operator delete(this);
    return this;
}
#endif

void CImgFcnv::SetLoadBitsPerPixel(std::uint16_t bitsPerPixel) {
    m_loadBitsPerPixel = bitsPerPixel;
}

}  // namespace zq
