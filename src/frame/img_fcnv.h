// CImgFcnv: the conversion object behind IImgFcnv. Each subsystem defines its slots in its
// own folder (load/, output/, xps/, batch/), with its helpers as functions of its own over the
// object; the frame holds the fields and the lifecycle.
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

    // Stores a toolkit status before the caller tests it.
    int Track(int status) {
        m_lastToolkitResult = status;
        return status;
    }

private:
    std::int32_t m_lastToolkitResult = 0;
    WideString m_pageFilePath;
    FileInfoRecord m_pageFileInfo;
    std::uint16_t m_loadBitsPerPixel = 0;
    std::int32_t m_pdfPageCount = -1;
};

}  // namespace zq
