// Slots 2 and 3: size, depth and page count of a file's page, without decoding pixels. A PDF
// is described by the library's own reader, every other file by the toolkit.
#include "frame/img_fcnv.h"
#include "frame/result_boundary.h"
#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"
#include "load/pdf_fallback.h"
#include "pdf/pdf_reader.h"

namespace zq {

FcnvResult CImgFcnv::GetImageInfo(const WCHAR* path, std::int32_t* width, std::int32_t* height,
                                  std::int16_t* bitsPerPixel, std::int32_t* pageCount) {
    IImgFcnv& self = *this;
    // Page 1 goes through the same checks and result codes as any other page.
    return self.GetImageInfoEx(path, width, height, bitsPerPixel, pageCount, 1);
}

FcnvResult CImgFcnv::GetImageInfoEx(const WCHAR* path, std::int32_t* width, std::int32_t* height,
                                    std::int16_t* bitsPerPixel, std::int32_t* pageCount,
                                    std::int32_t page) {
    return GuardResult([&]() -> FcnvResult {
        CPdfReader reader;
        FcnvResult readerResult = FCNV_OK;
        if (reader.IsPdfFile(path)) {
            if (pageCount == nullptr) return FCNV_E_BAD_ARGUMENT;
            std::int32_t counted = -1;
            PdfImageQuery query{path, width, height, bitsPerPixel, page, &counted};
            readerResult = reader.GetPdfImageInfo(&query);
            if (readerResult == FCNV_OK) *pageCount = counted;
            if (!ToolkitReadsPdfInstead(readerResult)) return readerResult;
            if (page < 1) page = 1;  // as the reader takes it
        }

        if (path == nullptr || width == nullptr || height == nullptr || bitsPerPixel == nullptr ||
            pageCount == nullptr) {
            return FCNV_E_BAD_ARGUMENT;
        }
        LoadOptionRecord options;
        if (Track(toolkit::DefaultLoadOptions(&options)) < 1) return FCNV_E_OPTIONS;
        options.SetPage(page);

        FileInfoRecord info;
        info.Reset();
        const int status = Track(toolkit::FileInfo(path, &info, 1, &options));
        if (status < 1 && readerResult != FCNV_OK) return PdfFallbackFailure(status, readerResult);
        if (status < 1) return status == kToolkitPageNotFound ? FCNV_E_BAD_ARGUMENT : FCNV_E_FILE_INFO;
        *width = info.Width();
        *height = info.Height();
        *bitsPerPixel = info.BitsPerPixel();
        *pageCount = info.PageCount();
        return FCNV_OK;
    });
}

}  // namespace zq
