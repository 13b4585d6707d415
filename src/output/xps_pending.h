// Stand-in for the XPS printing path until it is in the tree: the XPS type reports that no
// XPS printer exists (-41), as on a machine without one.
#pragma once

#include <cstdint>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace zq {

class CImgFcnv;

inline FcnvResult PrintDibToXps(CImgFcnv&, const std::uint8_t*, std::uint32_t, bool, const WCHAR*) {
    return FCNV_E_XPS_FIRST;
}
inline FcnvResult PrintFilesToXps(const WCHAR*, const ImageFileList&, std::int32_t, bool, HWND,
                                  std::uint32_t) {
    return FCNV_E_XPS_FIRST;
}

}  // namespace zq
