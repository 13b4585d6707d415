// Slot 4 and the shared loader behind it: one image (page 1 of a PDF) as a packed DIB.
#include <optional>

#include "frame/copy_dib.h"
#include "frame/global_block.h"
#include "frame/img_fcnv.h"
#include "frame/lead_bitmap.h"
#include "frame/result_boundary.h"
#include "frame/toolkit_binding.h"
#include "load/image_to_dib.h"
#include "load/pdf_fallback.h"
#include "load/toolkit_dib_load.h"
#include "pdf/pdf_reader.h"
#include "pdf/temp_image_lock.h"

namespace zq {

FcnvResult CImgFcnv::LoadImageFile(const WCHAR* path, std::uint8_t* buffer,
                                   std::uint32_t bufferSize) {
    return GuardResult([&]() -> FcnvResult {
        if (path == nullptr || buffer == nullptr) return FCNV_E_BAD_ARGUMENT;
        HGLOBAL handle = nullptr;
        const FcnvResult loaded = LoadImageToDib(*this, path, &handle);
        const GlobalBlock block(handle);
        if (!block) return loaded;
        return CopyDibToCaller(block.Get(), buffer, bufferSize);
    });
}

FcnvResult LoadImageToDib(CImgFcnv& object, const WCHAR* path, HGLOBAL* block, PageReader* pageReader) {
    if (path == nullptr || block == nullptr) return FCNV_E_BAD_ARGUMENT;
    if (pageReader != nullptr) *pageReader = PageReader::kToolkit;
    CPdfReader reader;
    PathBuffer imagePath;
    const WCHAR* fileToLoad = path;
    // Held from the extraction until the toolkit has read the temporary file.
    std::optional<TempImageLock> imageLock;
    FcnvResult readerResult = FCNV_OK;

    if (reader.IsPdfFile(path)) {
        std::int32_t pageCount = -1;
        readerResult = ReadPdfPageImage(reader, path, 1, &pageCount, imagePath, imageLock);
        // Else the toolkit reads the PDF itself, no temporary file.
        if (!ToolkitReadsPdfInstead(readerResult)) {
            if (readerResult != FCNV_OK) return readerResult;
            fileToLoad = imagePath.Data() != nullptr ? imagePath.Data() : WIDE("");
            if (pageReader != nullptr) *pageReader = PageReader::kLibraryPdf;
        }
    }

    // The toolkit has read the temporary file once the loader returns.
    std::int32_t lastStatus = object.LastToolkitResult();
    const FcnvResult loaded = LoadFileWithToolkit(fileToLoad, object.LoadBitsPerPixel(), block, lastStatus);
    object.Track(lastStatus);
    if (loaded == FCNV_E_LOAD && readerResult != FCNV_OK) return PdfFallbackFailure(lastStatus, readerResult);
    return loaded;
}

FcnvResult LoadFileWithToolkit(const WCHAR* file, std::uint16_t bitsPerPixel, HGLOBAL* block,
                               std::int32_t& lastStatus) {
    CLeadBitmap bitmap;
    LoadOptionRecord options;
    if ((lastStatus = toolkit::DefaultLoadOptions(&options)) < 1) return FCNV_E_OPTIONS;
    if ((lastStatus = toolkit::LoadFile(file, bitmap.Get(), bitsPerPixel, &options, nullptr)) < 1) {
        return FCNV_E_LOAD;
    }
    *block = toolkit::ChangeToDib(bitmap.Get());
    return *block != nullptr ? FCNV_OK : FCNV_E_DIB_CONVERSION;
}

}  // namespace zq
