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

// Every result code: X(value, name, meaning in words). The one list of them, expanded below
// into the enumerators; a host may expand it too, for instance into its messages.
#define ZQPMFCNV_RESULT_CODES(X)                                                                                   \
    X(0, FCNV_OK, "success")                                                                                       \
    X(-1, FCNV_E_SINGLE_PAGE, "the file has only one page (or none), or is a PDF without pages")                  \
    X(-2, FCNV_E_BAD_ARGUMENT, "bad argument (no such page, or a type or count out of range)")                    \
    X(-3, FCNV_E_OUT_OF_MEMORY, "out of memory")                                                                   \
    X(-4, FCNV_E_BUFFER, "the bitmap does not fit the buffer, or its memory could not be accessed")               \
    X(-5, FCNV_E_BAD_DIB, "the bitmap handed in is too small or inconsistent")                                     \
    X(-6, FCNV_E_NO_PAGE_FILE, "no page file is open")                                                             \
    X(-11, FCNV_E_NOT_ACCEPTED_PDF, "the file is not a PDF that the reader accepts")                               \
    X(-12, FCNV_E_NO_PDF_PAGE, "the PDF has no such page, or the page holds no image the reader accepts")         \
    X(-14, FCNV_E_TEMP_IMAGE, "the temporary image of a PDF page could not be written")                            \
    X(-15, FCNV_E_OUTPUT_FILE, "the output file could not be created or written")                                  \
    X(-20, FCNV_E_OPTIONS, "the toolkit's default options are unavailable")                                        \
    X(-21, FCNV_E_FILE_INFO, "the toolkit could not describe the file (missing, unreadable or of an unknown format)") \
    X(-22, FCNV_E_LOAD, "loading an image failed")                                                                 \
    X(-23, FCNV_E_SAVE, "saving an image failed")                                                                  \
    X(-24, FCNV_E_DIB_CONVERSION, "a bitmap could not be turned into a DIB or back, or a listed file failed to load") \
    X(-25, FCNV_E_COLOR_RESOLUTION, "reducing the colour depth failed")                                            \
    X(-31, FCNV_E_PDF_OPEN, "the PDF writer failed to open the document")                                          \
    X(-32, FCNV_E_PDF_SETUP, "the PDF writer failed to set up the document")                                       \
    X(-33, FCNV_E_PDF_PAGE, "the PDF writer failed to write a page")                                               \
    X(-34, FCNV_E_PDF_CLOSE, "the PDF writer failed to close the document")                                        \
    X(-41, FCNV_E_XPS_NO_PRINTER, "the XPS printer could not be opened (is it installed?)")                        \
    X(-42, FCNV_E_XPS_DOCUMENT, "the XPS print job could not be started, or the printer could not complete the file") \
    X(-43, FCNV_E_XPS_START_PAGE, "an XPS page could not be started")                                              \
    X(-44, FCNV_E_XPS_END_PAGE, "an XPS page could not be finished")                                               \
    X(-45, FCNV_E_XPS_STRETCH, "an image could not be drawn onto an XPS page")                                     \
    X(-46, FCNV_E_XPS_MAP_MODE, "the XPS page's mapping mode could not be set")                                    \
    X(-47, FCNV_E_XPS_STRETCH_MODE, "the XPS page's stretching mode could not be set")

#define ZQPMFCNV_RESULT_ENUMERATOR(value, name, words) name = value,
enum : FcnvResult {
    ZQPMFCNV_RESULT_CODES(ZQPMFCNV_RESULT_ENUMERATOR)
    // The printing steps' codes as a range, first to last.
    FCNV_E_XPS_FIRST = FCNV_E_XPS_NO_PRINTER,
    FCNV_E_XPS_LAST = FCNV_E_XPS_STRETCH_MODE,
};
#undef ZQPMFCNV_RESULT_ENUMERATOR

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

/// \file ZqPmFcnv.h
/// \section ownership Ownership and lifetime
/// - CreateImgFcnvClass hands out an object the host owns until it calls Release; the host
///   never deletes it (the object lives in the library's allocator). The library may be
///   unloaded (FreeLibrary) once the last object is released; a host that frees it after a
///   ConvertFilesToPdf job keeps working, since the library keeps its parallel runtime loaded.
/// - Every path, file list, DIB and buffer stays the host's: the library reads them (and writes
///   buffers) during the call only and keeps no pointer to them.
/// - Do not use dynamic_cast or typeid on the interface: the object has no type information a
///   host compiled elsewhere could share. Call the slots through this header's declarations.
///
/// \section threads Threads
/// - One object is used by one thread at a time; separate objects may be used on separate
///   threads at once, each with its own files.
/// - Loads of PDF pages share one temporary page image per user: the library serialises them
///   itself (a second load waits for the first, across objects and processes).
/// - One ConvertFilesToPdf job runs in a process at a time: the PDF writer holds one open
///   document. A second job started meanwhile answers FCNV_E_PDF_OPEN (-31), as a folder that
///   cannot be written does. The job itself prepares its pages on all cores and returns when
///   every worker is done.
/// - The factory is called from one thread at a time.
///
/// \section progress Progress notices
/// SplitToBmpFiles and SaveMultiImageFile post (PostMessageW, never waiting) the message
/// number the host gives to its window, with wParam 0 and lParam a percentage: before page i
/// of n (from 0) 100 * i / n, and 100 once more after the last page when the whole operation
/// succeeded. A failure posts nothing after the notice of the page that failed; with no window
/// (null) nothing is posted. No other slot posts notices.
///
/// \section buffers Buffers for DIBs
/// LoadImageFile, OpenPageFile and LoadPage write a packed DIB (40-byte header, colour table,
/// bottom-up rows padded to 4 bytes) at the start of the buffer. Size the buffer with
/// ZqPmFcnvDibBufferSize (ZqPmFcnvDibSize.h) from what GetImageInfo / GetImageInfoEx report
/// (or the depth set with SetLoadBitsPerPixel). FCNV_E_BUFFER (-4) means the buffer was too
/// small: nothing was written, and a call with a larger buffer loads the file again.
///
/// \section layout Slot layout
/// Hosts call the interface by slot position. With Microsoft's compiler slot 0 is the
/// (scalar deleting) destructor and slot 1 Release, 14 slots in all. Other compilers lay a
/// virtual destructor out as two entries; on Windows this header therefore declares slot 0
/// for them as that one entry (ScalarDeletingDestructor), so the table is Microsoft's for
/// every compiler there. GCC and Clang on Linux keep the two entries: a host built with them
/// calls through these declarations, not by a position counted elsewhere.

#if defined(_WIN32) && !defined(_MSC_VER)
#define ZQPMFCNV_EXPLICIT_SLOT0 1
#endif

/// Root of every object the library hands out.
class IClassDll {
public:
#if defined(ZQPMFCNV_EXPLICIT_SLOT0)
    /// Slot 0: destroys the object, frees its memory when bit 0 of flags is set, returns it.
    virtual void* ScalarDeletingDestructor(unsigned int flags) = 0;
#else
    virtual ~IClassDll() {}
#endif
    /// Destroys the object; the pointer is invalid afterwards. Never delete the object.
    virtual void Release() = 0;

#if defined(ZQPMFCNV_EXPLICIT_SLOT0)
protected:
    ~IClassDll() {}
#endif
};

/// The conversion interface. Slot order is fixed: hosts built against it call by position.
/// Every FcnvResult slot returns FCNV_OK (0) or a negative code; FCNV_E_OUT_OF_MEMORY (-3) may
/// come from any of them. Paths are zero-terminated UTF-16 strings.
class IImgFcnv : public IClassDll {
public:
    /// Size, depth and page count of page 1 of a file (a raster file of any format the
    /// toolkit reads, found from its content, or a PDF).
    /// \param path   the file; must not be null.
    /// \param width, height  pixels of page 1 (out; must not be null).
    /// \param bitsPerPixel   1, 4, 8, 24 or 32: the depth LoadImageFile delivers at setting 0 (out).
    /// \param pageCount      pages of the file (out).
    /// \return 0; -2 a null argument; -11 a PDF the reader does not accept, -12 its page 1 has
    ///         no image it accepts; -20 the toolkit's options are unavailable; -21 the toolkit
    ///         cannot describe the file (missing, unreadable, unknown format, too large).
    ///         On a failure the out-arguments are not written (a refused PDF may have written
    ///         width, height and depth, never the page count).
    virtual FcnvResult GetImageInfo(const WCHAR* path, std::int32_t* width, std::int32_t* height,
                                    std::int16_t* bitsPerPixel, std::int32_t* pageCount) = 0;
    /// The same for a chosen page.
    /// \param page 1 for the first page. In a PDF a page below 1 describes page 1 and one past
    ///        the last gives -12. A raster file's page goes to the toolkit as it is: 0 describes
    ///        page 1, a negative page or one past the last gives -2.
    /// \return as GetImageInfo.
    virtual FcnvResult GetImageInfoEx(const WCHAR* path, std::int32_t* width, std::int32_t* height,
                                      std::int16_t* bitsPerPixel, std::int32_t* pageCount,
                                      std::int32_t page) = 0;
    /// Loads page 1 of a file as a packed DIB into the caller's buffer, at the depth set with
    /// SetLoadBitsPerPixel (0: the file's own).
    /// \param path   the file; must not be null.
    /// \param buffer written with the DIB on success only; must not be null.
    /// \param bufferSize bytes of the buffer (see "Buffers for DIBs").
    /// \return 0; -2 a null argument; -4 the buffer is too small (nothing written); -11, -12 a
    ///         PDF or page the reader does not accept; -14 the PDF page's temporary image could
    ///         not be written; -20 options unavailable; -22 the image did not load (missing,
    ///         damaged, unknown format, too large); -24 the bitmap could not become a DIB.
    virtual FcnvResult LoadImageFile(const WCHAR* path, std::uint8_t* buffer,
                                     std::uint32_t bufferSize) = 0;
    /// Whether XPS output (type IMG_FILE_XPS) is possible on this machine: the XPS printer is
    /// installed. False also when memory runs out.
    virtual bool IsXpsWriterInstalled() = 0;
    /// Saves a packed DIB as a file of the given type.
    /// \param dib, dibSize the DIB (header, colour table, every row the header describes) and
    ///        the bytes of its block; the block must hold all of it.
    /// \param bilevel  true: write 1 bit per pixel, thresholded from the image's histogram.
    /// \param outputPath the file; a path without an extension gets the type's ("page" becomes
    ///        "page.jpg"); one with an extension is written as it is, whatever the type.
    /// \param type     IMG_FILE_BMP, _PNG, _JPEG, _TIFF or _XPS (PDF is refused with -2).
    /// \param typeOption JPEG: the quality level, 1 (finest) to 5 (smallest), any other value
    ///        means 3; TIFF: 0 uncompressed, any other value compressed (CCITT Group 4 at 1
    ///        bit, LZW otherwise); ignored by the other types.
    /// \return 0; -2 a null argument or type PDF; -5 the DIB is smaller or less consistent than
    ///         its header says; -15 the output could not be created or written (missing folder,
    ///         no access, full disk); -23 the toolkit could not save; -24 the DIB could not be
    ///         taken as a bitmap; XPS: -4, -5, -24, -25 and -41 to -47 (the printing step that
    ///         failed). A failed save removes the output it started; -2 and -5 touch no file.
    virtual FcnvResult SaveImageFile(const std::uint8_t* dib, std::uint32_t dibSize, bool bilevel,
                                     const WCHAR* outputPath, ImgFileType type,
                                     std::int32_t typeOption) = 0;
    /// Writes every page of a file as a BMP file into a folder: "NAME.BMP" for a file of one
    /// page, else "NAME_001.BMP", "NAME_002.BMP", ... (NAME: the input's name without its
    /// extension). Posts progress notices per page.
    /// \param inputPath, outputFolder must not be null; the folder must exist.
    /// \param pageCount pages written (out; must not be null).
    /// \param progressWindow, progressMessage where the notices go; a null window posts none.
    /// \return 0; -2 a null argument; -20 options unavailable; -21 the input cannot be
    ///         described; -22 a page did not load, -23 a page could not be saved (both remove
    ///         every file of the call); -3 keeps the files written so far.
    virtual FcnvResult SplitToBmpFiles(const WCHAR* inputPath, const WCHAR* outputFolder,
                                       std::int32_t* pageCount, HWND progressWindow,
                                       std::uint32_t progressMessage) = 0;
    /// Writes the first count files of a list as the pages of one multi-page TIFF or XPS
    /// document, in list order, or converts the first of them to BMP, PNG or JPEG. Posts
    /// progress notices per file. The output is named as in SaveImageFile.
    /// \param files  the list (folder and names); count must not pass its name count.
    /// \param bilevel, type, typeOption as in SaveImageFile; XPS pages are BMP files.
    /// \return 0; -2 a validation failed (null list, path, folder or name, a negative name
    ///         count, count past it; the output is one of the listed inputs, by identity, so
    ///         links and other spellings count) and no file is touched; -20 options
    ///         unavailable; -22 a listed file did not load; -23 a page could not be saved; XPS: -5, -22, -41 to -47. Every failure but -2 and -3
    ///         deletes the output, also a file of that name that existed before.
    virtual FcnvResult SaveMultiImageFile(const ImageFileList* files, std::int32_t count,
                                          bool bilevel, const WCHAR* outputPath, ImgFileType type,
                                          std::int32_t typeOption, HWND progressWindow,
                                          std::uint32_t progressMessage) = 0;
    /// Opens a multi-page file (a raster file of two or more pages, or a PDF) for
    /// page-by-page loading and loads its page 1 at the file's own depth. The file is held
    /// by name (each LoadPage reads it afresh) until ClosePageFile, Release or another
    /// OpenPageFile. Once the file is found to have pages it counts as open, even when page 1
    /// then fails to arrive (-4 with a small buffer, -22): LoadPage may follow.
    /// \return as LoadImageFile, and -1 for a raster file of one page or none, or a PDF
    ///         without pages; -21 the file cannot be described. These refusals (and -11, -20)
    ///         leave an earlier page file open as it was.
    virtual FcnvResult OpenPageFile(const WCHAR* path, std::uint8_t* buffer,
                                    std::uint32_t bufferSize) = 0;
    /// Loads one page of the open page file at its own depth.
    /// \param page 1 for the first; below 1 or past the last gives -2 (-12 in a PDF).
    /// \return as LoadImageFile, and -6 when no page file is open.
    virtual FcnvResult LoadPage(std::int32_t page, std::uint8_t* buffer,
                                std::uint32_t bufferSize) = 0;
    /// Forgets the open page file; nothing happens when none is open.
    virtual void ClosePageFile() = 0;
    /// Converts the first count files of a list into one PDF document, a page per file in
    /// list order: bilevel pages (or every page with bilevel set) as CCITT images, the others
    /// as JPEG images. The pages are prepared on all cores; one job per process at a time.
    /// \param jpegQuality the JPEG quality level, as SaveImageFile's typeOption for JPEG.
    /// \param setupText   document information as "Key=Value" pairs (Title, Author, Subject,
    ///        Keywords, Creator) separated by ';' or new lines, a text without '=' being the
    ///        title; may be null (no information). Keys that change how pages are coded
    ///        (values Yes or No, any case; without them every page is converted as above):
    ///        BilevelCoding=G4 codes bilevel pages as CCITT Group 4; KeepJpeg=Yes puts a
    ///        listed JPEG that every PDF reader draws as it stands (baseline, extended or
    ///        progressive Huffman coding, 8-bit, 1, 3 or 4 components, its data matching its
    ///        headers) into the document as its own bytes, without decoding it and whatever
    ///        the quality level; GrayPages=Yes makes a page converted from an 8-bit gray image
    ///        a gray JPEG. KeepJpeg and GrayPages apply only without bilevel and with the
    ///        load depth at 0 (SetLoadBitsPerPixel); other files are converted as without
    ///        them, with the same result codes.
    /// \param modeFlag    read only with an empty (not null) setup text: 1 puts every page on
    ///        an A4 page; 0 and every other value write no information and keep the pages at
    ///        the size of their images.
    /// \return 0 (also for a count of 0 or less: nothing is written); -2 a validation failed
    ///         (as SaveMultiImageFile, the output among the inputs included) before anything
    ///         is opened; -24 a listed file did not
    ///         load; -21 a page could not be prepared; -20 options unavailable; -31 the document
    ///         could not be opened (missing folder, no access, another job running, a name the
    ///         writer cannot hold); -32 setup, -33 a page, -34 the close failed. Every failure
    ///         after the open deletes the output; temporary files are always removed.
    virtual FcnvResult ConvertFilesToPdf(const ImageFileList* files, std::int32_t count,
                                         bool bilevel, const WCHAR* outputPath,
                                         std::int32_t jpegQuality, const WCHAR* setupText,
                                         std::uint8_t modeFlag) = 0;
    /// Bits per pixel for LoadImageFile and ConvertFilesToPdf's inspection of its inputs: 0
    /// the file's own depth, or 1, 4, 8, 24, 32 (converted; 1 thresholds from the histogram).
    /// Kept until set again; OpenPageFile and LoadPage always load at the file's own depth.
    virtual void SetLoadBitsPerPixel(std::uint16_t bitsPerPixel) = 0;

#if defined(ZQPMFCNV_EXPLICIT_SLOT0)
protected:
    ~IImgFcnv() {}
#endif
};

/// The library's only export: a new conversion object, or null when a module (the imaging
/// toolkit's Ltkrn15u and Ltfil15u, the PDF writer ZqImgPdf, beside the library) could not be
/// loaded or bound, or the object could not be created. Each call gives a new, independent object.
ZQPMFCNV_API IImgFcnv* ZQPMFCNV_CALL CreateImgFcnvClass();

typedef IImgFcnv*(ZQPMFCNV_CALL* PFN_CreateImgFcnvClass)();
