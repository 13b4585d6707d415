// Loading one image or page into a buffer of the program's own, sized from the information
// query and grown when the library answers that the bitmap does not fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace fcnv {

struct LoadRequest {
    WideString path;
    std::int32_t page = 0;            // 0: not chosen (LoadImageFile's own page, the first)
    std::uint16_t bitsPerPixel = 0;   // 0: the file's own depth; only for the first page
};

struct LoadOutcome {
    FcnvResult result = FCNV_OK;
    const char* operation = "";       // the slot that failed
    std::string problem;              // a failure outside the library, when result is 0
    std::vector<std::uint8_t> dib;    // the packed DIB, exactly its own size
    bool Ok() const { return result == FCNV_OK && problem.empty(); }
};

LoadOutcome LoadDib(IImgFcnv& object, const LoadRequest& request);

}  // namespace fcnv
