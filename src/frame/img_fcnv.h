// CImgFcnv: the conversion object behind IImgFcnv. Each subsystem defines its slots in its
// own folder (load/, output/, xps/, batch/); the frame holds the fields and the lifecycle.
#pragma once

#include <cstdint>
#include <string>

#include "ZqPmFcnv.h"
#include "frame/toolkit_records.h"
#include "winapi.h"

namespace zq {

class CImgFcnv final : public IImgFcnv {
public:
    CImgFcnv();
#if defined(ZQPMFCNV_EXPLICIT_SLOT0)
    ~CImgFcnv();
#else
    ~CImgFcnv() override;
#endif
    CImgFcnv(const CImgFcnv&) = delete;
    CImgFcnv& operator=(const CImgFcnv&) = delete;

    void Release() override;
#if defined(ZQPMFCNV_EXPLICIT_SLOT0)
    void* ScalarDeletingDestructor(unsigned int flags) override;
#endif

    FcnvResult GetImageInfo(const WCHAR* path, std::int32_t* width, std::int32_t* height,
                            std::int16_t* bitsPerPixel, std::int32_t* pageCount) override;
    FcnvResult GetImageInfoEx(const WCHAR* path, std::int32_t* width, std::int32_t* height,
                              std::int16_t* bitsPerPixel, std::int32_t* pageCount,
                              std::int32_t page) override;
    FcnvResult LoadImageFile(const WCHAR* path, std::uint8_t* buffer,
                             std::uint32_t bufferSize) override;
    bool IsXpsWriterInstalled() override;
    FcnvResult SaveImageFile(const std::uint8_t* dib, std::uint32_t dibSize, bool bilevel,
                             const WCHAR* outputPath, ImgFileType type,
                             std::int32_t typeOption) override;
    FcnvResult SplitToBmpFiles(const WCHAR* inputPath, const WCHAR* outputFolder,
                               std::int32_t* pageCount, HWND progressWindow,
                               std::uint32_t progressMessage) override;
    FcnvResult SaveMultiImageFile(const ImageFileList* files, std::int32_t count, bool bilevel,
                                  const WCHAR* outputPath, ImgFileType type,
                                  std::int32_t typeOption, HWND progressWindow,
                                  std::uint32_t progressMessage) override;
    FcnvResult OpenPageFile(const WCHAR* path, std::uint8_t* buffer,
                            std::uint32_t bufferSize) override;
    FcnvResult LoadPage(std::int32_t page, std::uint8_t* buffer,
                        std::uint32_t bufferSize) override;
    void ClosePageFile() override;
    FcnvResult ConvertFilesToPdf(const ImageFileList* files, std::int32_t count, bool bilevel,
                                 const WCHAR* outputPath, std::int32_t jpegQuality,
                                 const WCHAR* setupText, std::uint8_t modeFlag) override;
    void SetLoadBitsPerPixel(std::uint16_t bitsPerPixel) override;

    // Read by tests and by the subsystems.
    std::int32_t LastToolkitResult() const { return m_lastToolkitResult; }
    std::uint16_t LoadBitsPerPixel() const { return m_loadBitsPerPixel; }

private:
    // Stores a toolkit status before the caller tests it.
    int Track(int status) {
        m_lastToolkitResult = status;
        return status;
    }

    // Subsystem helpers are declared here as their folders define them.

    // xps/: the pages of PrintDibToXps that the toolkit converts first (bilevel pages, and
    // colour pages that may carry alpha), its toolkit statuses tracked.
    friend FcnvResult PrintDibToXps(CImgFcnv& object, const std::uint8_t* dib,
                                    std::uint32_t dibSize, bool bilevel, const WCHAR* outputName);
    friend FcnvResult PrintFilesToXps(CImgFcnv& object, const WCHAR* outputName,
                                      const ImageFileList& files, std::int32_t count, bool bilevel,
                                      HWND progressWindow, std::uint32_t progressMessage);
    FcnvResult PrintConvertedDib(HDC printer, const std::uint8_t* dib, std::uint32_t dibSize,
                                 int bitsPerPixel);
    FcnvResult PrintConvertedBits(HDC printer, const BITMAPINFO* header, const std::uint8_t* bits,
                                  int bitsPerPixel);

    // batch/: the job after its writer document is open; the caller closes it.
    FcnvResult RunPdfJob(const ImageFileList& files, std::int32_t count, bool bilevel,
                         std::int32_t jpegQuality, std::int32_t setupMode, const WCHAR* setupText);

    // output/: the toolkit paths of the save operations (every type but XPS).
    FcnvResult SaveDibWithToolkit(const std::uint8_t* dib, std::uint32_t dibSize, bool bilevel,
                                  const WCHAR* outputName, std::int32_t format,
                                  std::int32_t qualityFactor);
    FcnvResult SaveFilesWithToolkit(const WCHAR* outputName, const ImageFileList& files,
                                    std::int32_t count, bool bilevel, ImgFileType type,
                                    std::int32_t typeOption, HWND progressWindow,
                                    std::uint32_t progressMessage);

    // load/: the shared loaders. Each hands back a DIB in a movable global memory block
    // that the caller owns and frees; on failure no block is left.
    FcnvResult LoadImageToDib(const WCHAR* path, HGLOBAL* block);
    FcnvResult LoadPageToDib(HGLOBAL* block, std::int32_t page);
    // The page count of a PDF that the library's reader refused with `readerResult`, from
    // the toolkit: -1 for a document without pages, the reader's code when the toolkit
    // does not take it either.
    FcnvResult CountPdfPagesWithToolkit(const WCHAR* path, FcnvResult readerResult,
                                        std::int32_t* count);
    // Delivers the block of a page load into the caller's buffer and frees it.
    static FcnvResult DeliverPage(FcnvResult loaded, HGLOBAL block, std::uint8_t* buffer,
                                  std::uint32_t bufferSize);

    std::int32_t m_lastToolkitResult = 0;
    WideString m_pageFilePath;
    FileInfoRecord m_pageFileInfo;
    std::uint16_t m_loadBitsPerPixel = 0;
    std::int32_t m_pdfPageCount = -1;
};

}  // namespace zq
