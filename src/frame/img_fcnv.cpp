#include "frame/img_fcnv.h"

namespace zq {

CImgFcnv::CImgFcnv() = default;

CImgFcnv::~CImgFcnv() = default;

void CImgFcnv::Release() { delete this; }

void CImgFcnv::SetLoadBitsPerPixel(std::uint16_t bitsPerPixel) {
    m_loadBitsPerPixel = bitsPerPixel;
}

}  // namespace zq
