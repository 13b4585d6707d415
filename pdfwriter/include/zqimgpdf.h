// ZqImgPdf: the PDF-writer module. It keeps one open document per process and appends one
// page per image file, in call order. Every function returns 0 on failure and a non-zero
// value on success; a failed call leaves the module usable (a failed page write ends the
// document, see ZqImgPdfFileWrite).
//
// Strings are multi-byte text in the thread's ANSI code page (UTF-8 on this platform);
// paths may use '\' or '/' as separators.
//
// The file written:
//   - header "%PDF-1.3", one image XObject per page in page order, each drawn by the page's
//     content stream; every /Length a direct number; a page-tree root with a direct /Count
//     and no /Parent; an /Info dictionary whose strings are all hexadecimal (the setup
//     text's entries, /Producer "ZqPmFcnv <version>" and /CreationDate in UTC, taken from
//     SOURCE_DATE_EPOCH when that holds a number of seconds, so that a document can be made
//     again byte for byte); a cross-reference table and trailer;
//   - it is written under a temporary name beside the output ("<output>.~XXXXXX", or
//     "zqimgpdf.~XXXXXX" in the output's folder when the output name is at the length
//     limit), created exclusively, and renamed over the output name at ZqImgPdfClose, so
//     no partial PDF ever stands under the output name; a process that dies with a
//     document open leaves the output name as it was (and the temporary file behind).
#pragma once

#include <stdint.h>

#if defined(ZQIMGPDF_BUILDING) && defined(_WIN32)
#define ZQIMGPDF_API __declspec(dllexport)
#elif defined(ZQIMGPDF_BUILDING)
#define ZQIMGPDF_API __attribute__((visibility("default")))
#else
#define ZQIMGPDF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Kinds of page file.
// A baseline, extended or progressive Huffman-coded JPEG of 8-bit samples, 1 (gray), 3 or
// 4 (CMYK) components, whose data matches its headers (every table its scans use defined,
// every component coded, coded data not shorter than its blocks can take, the end marker
// present); embedded byte for byte (/DCTDecode).
#define ZQIMGPDF_KIND_JPEG 1
#define ZQIMGPDF_KIND_CCITT 2  // a bilevel TIFF with CCITT Group 3 one-dimensional coding in
                               // one strip; its coded bytes are embedded as they are
                               // (/CCITTFaxDecode with /K 0)

// Setup modes.
#define ZQIMGPDF_SETUP_PLAIN 0  // no document information; the setup text is ignored
#define ZQIMGPDF_SETUP_INFO 1   // the setup text gives the document information
#define ZQIMGPDF_SETUP_A4 2     // every page is A4 (595 x 842 points), the image scaled to
                                // fit and centred; the setup text is ignored

// Resolution, in dots per inch, that a page takes when its record gives 0 (unknown) or a
// negative value.
#define ZQIMGPDF_DEFAULT_DPI 200

// The description of one page file, 20 bytes.
typedef struct PdfPageRecord {
    int32_t imageKind;    // ZQIMGPDF_KIND_JPEG or ZQIMGPDF_KIND_CCITT
    int32_t width;        // pixels; 0 takes the file's own, otherwise it must match the file
    int32_t height;       // pixels; as width
    int32_t xResolution;  // dots per inch; 0 or less: ZQIMGPDF_DEFAULT_DPI
    int32_t yResolution;  // dots per inch; 0 or less: ZQIMGPDF_DEFAULT_DPI
} PdfPageRecord;

// Opens a new document for `path`; fails when a document is open, or when a file (or
// anything else) already stands under that name.
ZQIMGPDF_API int32_t ZqImgPdfOpen(const char* path);

// Opens a new document for `path`. With `overwrite` non-zero (the library passes 1) a file
// of that name is replaced at ZqImgPdfClose; with 0 this is ZqImgPdfOpen. Fails when a
// document is open, the path is null, empty or not valid text, or the temporary file
// cannot be created beside the output (missing folder, no access).
ZQIMGPDF_API int32_t ZqImgPdfOpenOverWrite(const char* path, int32_t overwrite);

// Chooses the setup mode of the open document; allowed until its first page is written
// (the last call wins). Fails for another mode, when no document is open, after the first
// page, or in mode 1 when the text is not valid multi-byte text.
//
// Setup text of mode 1: "Key=Value" pairs separated by line ends or ';'. Keys, matched
// regardless of case: Title, Author, Subject, Keywords, Creator, and BilevelCoding: G4 codes
// bilevel pages as CCITT Group 4 (about half the size of Group 3; readers that take only
// /K 0 data, the library's own PDF reader among them, do not read it), G3 (the default)
// embeds the page files' data as it is; PageSize: A4 makes every page A4 with its image
// scaled to fit, as mode 2 does. KeepJpeg and GrayPages are the library's (they
// choose the page files it hands in: listed JPEG files themselves, gray JPEG files) and do
// not change the writer's work. Other keys are ignored,
// spaces around keys and values are dropped, a later pair replaces an earlier one. A text
// without any '=' is the Title as a whole. An empty text gives no document information
// beyond the producer and the creation date.
// Values become PDF text strings: PDFDocEncoding for ASCII text, UTF-16BE with a byte order
// mark otherwise; each value keeps at most 32767 UTF-16 units.
ZQIMGPDF_API int32_t ZqImgPdfSetup(int32_t mode, const char* text);

// Appends one page showing the image of the file at `pagePath`, described by `page`. The
// page measures width * 72 / xResolution by height * 72 / yResolution points (mode 2: A4);
// a page whose longer side would pass 14400 points (200 inches, beyond which readers clip or
// refuse pages) is scaled down as a whole to that side, its image keeping every pixel.
// The file is read whole and closed before the call returns. Fails, leaving the document
// as it was, when no document is open, an argument is null, the kind is unknown, the file
// cannot be read, is not of that kind, or does not match the record's width and height.
// A failure while writing to the document (disk full) ends the document: every later
// page fails and ZqImgPdfClose discards it.
ZQIMGPDF_API int32_t ZqImgPdfFileWrite(const char* pagePath, const PdfPageRecord* page);

// Completes the document and renames it to the output name. The document is closed
// whatever the result. Fails, with the temporary file removed and the output name left
// as it was, when no document is open, no page was written (a PDF without pages is no
// usable document), an earlier write failed, or the file cannot be completed or renamed.
ZQIMGPDF_API int32_t ZqImgPdfClose(void);

#ifdef __cplusplus
}
#endif
