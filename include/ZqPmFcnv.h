// ZqPmFcnv: image file conversion library. The one header a host includes.
//
// The host loads ZqPmFcnv (ZqPmFcnv.dll on Windows, ZqPmFcnv.so elsewhere), calls the
// exported factory CreateImgFcnvClass and drives the returned object through IImgFcnv.
// Every operation returns an FcnvResult: 0 for success, a negative code otherwise.
#pragma once

#include <cstdint>

#include "ZqPmFcnvDibSize.h"
#include "ZqPmFcnvVersion.h"

#if defined(_WIN32)
#include <windows.h>
#define ZQPMFCNV_CALL __cdecl
#else
// The few platform types of the interface, spelled as the platform layer spells them.
typedef char16_t WCHAR;
struct HWND__;
typedef HWND__* HWND;
#define ZQPMFCNV_CALL
#endif

#if defined(ZQPMFCNV_BUILDING)
#if defined(_WIN32)
#define ZQPMFCNV_API extern "C" __declspec(dllexport)
#else
#define ZQPMFCNV_API extern "C" __attribute__((visibility("default")))
#endif
#else
#define ZQPMFCNV_API extern "C"
#endif

// Result of every interface operation.
typedef std::int32_t FcnvResult;

enum : FcnvResult {
    FCNV_OK = 0,
    FCNV_E_SINGLE_PAGE = -1,          // page-by-page file that is not a PDF and has one page or none; PDF without pages
    FCNV_E_BAD_ARGUMENT = -2,         // null pointer or path, page or type or count out of range
    FCNV_E_OUT_OF_MEMORY = -3,
    FCNV_E_BUFFER = -4,               // caller's buffer too small, or the bitmap's memory not accessible
    FCNV_E_BAD_DIB = -5,              // a DIB handed in is too small or inconsistent
    FCNV_E_NO_PAGE_FILE = -6,         // LoadPage without an open page file
    FCNV_E_NOT_ACCEPTED_PDF = -11,    // not a PDF that the reader accepts
    FCNV_E_NO_PDF_PAGE = -12,         // no such PDF page, or no accepted image on it
    FCNV_E_TEMP_IMAGE = -14,          // the temporary image of a PDF page could not be written
    FCNV_E_OUTPUT_FILE = -15,         // the output file could not be created or written
    FCNV_E_OPTIONS = -20,             // the toolkit's default options are unavailable
    FCNV_E_FILE_INFO = -21,           // the toolkit could not describe the file
    FCNV_E_LOAD = -22,                // loading an image failed
    FCNV_E_SAVE = -23,                // saving an image failed
    FCNV_E_DIB_CONVERSION = -24,      // bitmap to DIB or back failed; batch: a listed file failed to load
    FCNV_E_COLOR_RESOLUTION = -25,    // reduction of colour depth failed
    FCNV_E_PDF_OPEN = -31,            // the PDF writer failed to open ...
    FCNV_E_PDF_SETUP = -32,           // ... to set up the document ...
    FCNV_E_PDF_PAGE = -33,            // ... to write a page ...
    FCNV_E_PDF_CLOSE = -34,           // ... or to close it
    FCNV_E_XPS_FIRST = -41,           // printing to the XPS printer failed, -41 to -47 by step
    FCNV_E_XPS_LAST = -47,
};

// Output type of the save operations.
typedef std::int32_t ImgFileType;

enum : ImgFileType {
    IMG_FILE_BMP = 1,
    IMG_FILE_PNG = 2,
    IMG_FILE_JPEG = 3,
    IMG_FILE_TIFF = 4,
    IMG_FILE_PDF = 5,
    IMG_FILE_XPS = 6,
};

// A list of files inside one folder, in page order. The host owns the record and its strings.
struct ImageFileList {
    const WCHAR* folder;             // must not be null
    std::int32_t nameCount;          // entries in names; must not be negative
    std::uint32_t reserved;          // not read
    const WCHAR* const* names;       // file names inside the folder
};

// Root of every object the library hands out.
class IClassDll {
public:
    virtual ~IClassDll() {}
    // Destroys the object; the pointer is invalid afterwards.
    virtual void Release() = 0;
};

// The conversion interface. Slot order is fixed: hosts built against it call by position.
class IImgFcnv : public IClassDll {
public:
    // Size, depth and page count of page 1 of a file.
    virtual FcnvResult GetImageInfo(const WCHAR* path, std::int32_t* width, std::int32_t* height,
                                    std::int16_t* bitsPerPixel, std::int32_t* pageCount) = 0;
    // The same for a chosen page, 1 for the first.
    virtual FcnvResult GetImageInfoEx(const WCHAR* path, std::int32_t* width, std::int32_t* height,
                                      std::int16_t* bitsPerPixel, std::int32_t* pageCount,
                                      std::int32_t page) = 0;
    // Loads a file (page 1 of a PDF) as a packed DIB into the caller's buffer.
    virtual FcnvResult LoadImageFile(const WCHAR* path, std::uint8_t* buffer,
                                     std::uint32_t bufferSize) = 0;
    // Whether XPS output is possible on this machine.
    virtual bool IsXpsWriterInstalled() = 0;
    // Saves a packed DIB as a file of the given type.
    virtual FcnvResult SaveImageFile(const std::uint8_t* dib, std::uint32_t dibSize, bool bilevel,
                                     const WCHAR* outputPath, ImgFileType type,
                                     std::int32_t typeOption) = 0;
    // Writes every page of a file as a numbered BMP file into a folder.
    virtual FcnvResult SplitToBmpFiles(const WCHAR* inputPath, const WCHAR* outputFolder,
                                       std::int32_t* pageCount, HWND progressWindow,
                                       std::uint32_t progressMessage) = 0;
    // Writes the first count files of a list as one multi-page TIFF or XPS document, or
    // converts the first of them to BMP, PNG or JPEG.
    virtual FcnvResult SaveMultiImageFile(const ImageFileList* files, std::int32_t count,
                                          bool bilevel, const WCHAR* outputPath, ImgFileType type,
                                          std::int32_t typeOption, HWND progressWindow,
                                          std::uint32_t progressMessage) = 0;
    // Opens a multi-page file for page-by-page loading and loads its first page.
    virtual FcnvResult OpenPageFile(const WCHAR* path, std::uint8_t* buffer,
                                    std::uint32_t bufferSize) = 0;
    // Loads one page, 1 for the first, of the open page file.
    virtual FcnvResult LoadPage(std::int32_t page, std::uint8_t* buffer,
                                std::uint32_t bufferSize) = 0;
    // Forgets the open page file.
    virtual void ClosePageFile() = 0;
    // Converts the first count files of a list into one PDF document. With no setup text the
    // document carries no information; with an empty one, mode flag 1 puts every page on A4.
    virtual FcnvResult ConvertFilesToPdf(const ImageFileList* files, std::int32_t count,
                                         bool bilevel, const WCHAR* outputPath,
                                         std::int32_t jpegQuality, const WCHAR* setupText,
                                         std::uint8_t modeFlag) = 0;
    // Bits per pixel for LoadImageFile and the batch job's first pass (0: the file's own).
    virtual void SetLoadBitsPerPixel(std::uint16_t bitsPerPixel) = 0;
};

// The library's only export: a new conversion object, or null when a module could not be
// bound or the object could not be created.
ZQPMFCNV_API IImgFcnv* ZQPMFCNV_CALL CreateImgFcnvClass();

typedef IImgFcnv*(ZQPMFCNV_CALL* PFN_CreateImgFcnvClass)();
