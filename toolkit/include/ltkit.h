// The imaging toolkit's public interface: the records, status codes, format codes, option
// flags and the sixteen functions of the kernel module (Ltkrn15u) and the file module
// (Ltfil15u). Every function is a plain C function exported by name.
//
// Conventions
// - Status: 1 or more is success, every failure is negative (ltkit/status.h).
// - Records are passed by address together with their size, which must be the size below.
//   Bitmap and file-information records start zeroed; option records are filled by
//   L_GetDefaultLoadFileOption / L_GetDefaultSaveFileOption.
// - Paths are zero-terminated UTF-16 strings, opened through the platform layer.
// - A bitmap is kept in DIB layout inside one movable global memory block: a 40-byte
//   BITMAPINFOHEADER, the colour table, then the rows bottom-up, each padded to 4 bytes;
//   pixels are 1, 4 or 8 bits (with a palette; gray images have a gray palette), 24 (B, G,
//   R) or 32 bits (B, G, R, A). L_ChangeToDIB hands that block over as it is.
// - Alpha: a 32-bit bitmap's alpha is straight (not premultiplied; files with premultiplied
//   alpha are converted on loading) and 255 is opaque; an image without alpha is held at
//   255. Wherever an image loses its alpha (a conversion or save below 32 bits, JPEG, CCITT)
//   it is laid over white first, so that its transparent parts come out white.
// - Size limit: no bitmap's DIB may pass LTKIT_MAX_DIB_BYTES (1 GiB) and no side may pass
//   LTKIT_MAX_DIMENSION pixels; larger images are refused with LTKIT_ERROR_IMAGE_TOO_LARGE before
//   anything is allocated, by L_FileInfo as by the loads. A 1200 dpi A0 bilevel scan and a 600 dpi A3 colour
//   scan fit. A file whose coded data is too short for the image it declares (more rows than bits of fax
//   data, more than the coding's largest expansion of its bytes: 1032 for deflate, about 1400 for TIFF's LZW,
//   2731 for GIF's, 64 for PackBits, a bit per 8 x 8 block of Huffman-coded JPEG) is refused with
//   LTKIT_ERROR_FILE_CORRUPT, also before allocating; L_FileInfo still describes it.
// - PDF limits (the PDF format reads a page's largest image): a page's content, that of the
//   forms it draws included, at most 64 MiB decoded, forms at most 12 deep, at most 65536
//   inline images; an image's coded data at most what its declared size can need for its
//   filter (raw samples their bytes; DCT 8 bytes a pixel and 16 MiB; JPEG 2000 16 bytes a
//   pixel and 16 MiB; CCITT and JBIG2 16 times the bytes of the 1-bit image, 8 a row and
//   1 MiB; the stored data ahead of general filters four times that and 64 KiB; JBIG2
//   globals as much as the image's data); a Flate or LZW predictor's rows those of the
//   image; a JPEG, JPEG 2000 or JBIG2 codestream of the size the image declares (read from
//   its header before decoding).
//   Past any of them L_LoadFile fails (and L_FileInfo, for the content and the JPEG 2000
//   header it reads), and no stream is decoded further than its limit.
// - Thread safety: there is no global mutable state. Any function may run on several
//   threads at once as long as each thread uses its own records and files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ltkit/formats.h"
#include "ltkit/status.h"
#include "winapi.h"  // HGLOBAL, RGBQUAD

#if defined(LTKIT_BUILDING) && defined(_WIN32)
#define LTKIT_EXPORT extern "C" __declspec(dllexport)
#elif defined(LTKIT_BUILDING)
#define LTKIT_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define LTKIT_EXPORT extern "C"
#endif

#define LTKIT_MAX_DIB_BYTES (std::uint64_t{1} << 30)
#define LTKIT_MAX_DIMENSION 262144

// ---------------------------------------------------------------------------------------
// Arguments

// Colour order (L_LoadFile, L_LoadBitmap, L_LoadBitmapResize). Bitmaps are always held in
// DIB order; both values below ask for it, and 4 is what callers pass. Others are refused.
#define ORDER_BGR 1           // B, G, R pixels, RGBQUAD palettes
#define ORDER_BGRORGRAY 4     // the same; a gray image keeps its gray palette

// L_LoadFile flags. 3 (allocate and store) is what callers pass; the toolkit always
// allocates the bitmap and stores the decoded pixels in it, so these bits only document it.
#define LOADFILE_ALLOCATE 0x0001u
#define LOADFILE_STORE 0x0002u

// L_FileInfo flags. With FILEINFO_TOTALPAGES the page count is counted (it always is).
#define FILEINFO_TOTALPAGES 0x0001u

// L_SaveFile flags. SAVEFILE_MULTIPAGE marks a save that belongs to a run of page saves;
// which page it writes is said by the save options (SAVEOPTION_PAGE), with or without it.
#define SAVEFILE_MULTIPAGE 0x0004u

// Load-option flags (LoadOptionRecord::flags). Callers add LOADOPTION_STRICT: decoders stop
// at damaged data and the load fails rather than delivering a partial image. The toolkit
// always works that way; the flag is accepted and kept.
#define LOADOPTION_STRICT 0x200000u

// Save-option flags (SaveOptionRecord::flags). With SAVEOPTION_PAGE the image becomes page
// `pageNumber` of the file: page 1, or a file that is absent, empty or not of the format
// being written, starts the file anew; a larger page number appends the image as the next
// page. Formats holding one image (BMP, PNG, JPEG) ignore the flag.
#define SAVEOPTION_PAGE 0x0800u

// L_ColorResBitmap flags. COLORRES_OTSU: reduction to 1 bit uses the global threshold
// chosen by Otsu's method from the luminance histogram (the only rule; 0 means the same).
#define COLORRES_OTSU 0x0001u

// L_ChangeToDIB type: 0, a packed DIB with a 40-byte header (the only type).
#define DIB_TYPE_INFOHEADER 0

// JPEG quality factor (L_SaveFile with FORMAT_JPEG): 1 .. 255, more compression as it
// grows. Factor f becomes the JPEG quality 100 - round((f - 1) * 99 / 254): f 1 -> 100,
// 10 -> 96, 50 -> 81, 80 -> 69, 120 -> 54, 255 -> 1. 0 takes quality 75; a factor outside
// 0 .. 255 is refused with LTKIT_ERROR_INVALID_PARAMETER.

// Input files larger than this are refused with LTKIT_ERROR_FILE_TOO_LARGE before they are read.
#define LTKIT_MAX_FILE_BYTES (std::uint64_t{3} << 29)

// ---------------------------------------------------------------------------------------
// Records. Sizes and the offsets commented are fixed; every reserved byte stays zero.

// One image. The record owns the DIB block while `dib` is set.
struct BitmapRecord {
    std::uint32_t structSize;   // 0: sizeof(BitmapRecord) while the record holds an image
    std::uint32_t signature;    // 4: LTKIT_BITMAP_SIGNATURE while it holds one, else 0
    union {
        HGLOBAL dib;            // 8: the movable block with the packed DIB
        std::uint64_t dibSlot;  //    (eight bytes on every platform)
    };
    std::int32_t width;         // 16: pixels
    std::int32_t height;        // 20: pixels
    std::int32_t bitsPerPixel;  // 24: 1, 4, 8, 24 or 32
    std::uint32_t stride;       // 28: bytes per row
    std::uint32_t bitsOffset;   // 32: offset of the rows in the block
    std::int32_t paletteSize;   // 36: colours in the table
    std::int32_t xResolution;   // 40: dots per inch, 0 when unknown
    std::int32_t yResolution;   // 44
    std::int32_t order;         // 48: colour order, ORDER_BGR
    std::uint32_t flags;        // 52: BITMAP_FLAG_*
    union {
        std::uint8_t* accessed; // 56: the rows' block while L_AccessBitmap holds it locked
        std::uint64_t accessedSlot;
    };
    std::int32_t accessCount;   // 64: nesting of L_AccessBitmap
    std::uint8_t reserved[100]; // 68
};

#define LTKIT_BITMAP_SIGNATURE 0x4D42544Cu  // "LTBM"
#define BITMAP_FLAG_GRAY 0x0001u            // the palette is a gray ramp

// Load options.
struct LoadOptionRecord {
    std::uint32_t structSize;   // 0: 44
    std::uint32_t reserved1[2]; // 4
    std::uint32_t flags;        // 12: LOADOPTION_*
    std::uint32_t reserved2;    // 16
    std::int32_t pageNumber;    // 20: page to read, from 1 (default 1; 0 also reads page 1,
                                //     a negative page is LTKIT_ERROR_PAGE_NOT_FOUND)
    std::uint8_t reserved3[20]; // 24
};

// Save options (1905 bytes, packed).
#pragma pack(push, 1)
struct SaveOptionRecord {
    std::uint32_t structSize;     // 0: 1905
    std::uint32_t reserved1[2];   // 4
    std::uint32_t flags;          // 12: SAVEOPTION_*
    std::uint32_t reserved2;      // 16
    std::int32_t pageNumber;      // 20: page to write, from 1 (with SAVEOPTION_PAGE)
    std::uint8_t reserved3[1881]; // 24
};
#pragma pack(pop)

// What L_FileInfo tells of one page of a file (4-byte packing: 2172 is no multiple of 8).
#pragma pack(push, 4)
struct FileInfoRecord {
    std::uint32_t structSize;    // 0: 2172, set by the caller
    std::int32_t format;         // 4: the save format code closest to the file's format
    std::uint64_t fileSize;      // 8: bytes
    WCHAR name[508];             // 16: the file's name without its folder (truncated)
    std::int32_t width;          // 1032: pixels
    std::int32_t height;         // 1036: pixels
    std::uint16_t bitsPerPixel;  // 1040: the depth a load at 0 bits per pixel delivers
    std::uint16_t order;         // 1042: ORDER_BGR
    std::int32_t compression;    // 1044: codec-specific, informational
    std::int32_t paletteSize;    // 1048
    std::uint32_t flags;         // 1052: BITMAP_FLAG_GRAY for gray images
    std::uint64_t dibSize;       // 1056: bytes of the DIB a load at 0 delivers
    std::int32_t pageNumber;     // 1064: the page described, from 1
    std::uint8_t reserved1[36];  // 1068
    std::int32_t pageCount;      // 1104: pages in the file
    std::int32_t xResolution;    // 1108: dots per inch, 0 when the file gives none
    std::int32_t yResolution;    // 1112
    std::uint8_t reserved2[1056];// 1116
};
#pragma pack(pop)

static_assert(sizeof(BitmapRecord) == 168, "bitmap record is 168 bytes");
static_assert(sizeof(LoadOptionRecord) == 44, "load-option record is 44 bytes");
static_assert(sizeof(SaveOptionRecord) == 1905, "save-option record is 1905 bytes");
static_assert(sizeof(FileInfoRecord) == 2172, "file-info record is 2172 bytes");
static_assert(offsetof(LoadOptionRecord, flags) == 12 && offsetof(LoadOptionRecord, pageNumber) == 20,
              "load-option offsets");
static_assert(offsetof(SaveOptionRecord, flags) == 12 && offsetof(SaveOptionRecord, pageNumber) == 20,
              "save-option offsets");
static_assert(offsetof(FileInfoRecord, width) == 1032 && offsetof(FileInfoRecord, height) == 1036 &&
                  offsetof(FileInfoRecord, bitsPerPixel) == 1040 && offsetof(FileInfoRecord, pageCount) == 1104 &&
                  offsetof(FileInfoRecord, xResolution) == 1108 && offsetof(FileInfoRecord, yResolution) == 1112,
              "file-info offsets");

// Progress callbacks are not supported: every callback argument must be null.
typedef int (*LTKIT_CALLBACK)(void* userData);

// ---------------------------------------------------------------------------------------
// Kernel module Ltkrn15u

// Makes `bitmap` hold a copy of the DIB given as its header (with colour table or bit-field
// masks after it) and its pixel rows. Takes 1, 4, 8, 16, 24 and 32 bits, BI_RGB, BI_RLE4,
// BI_RLE8 and BI_BITFIELDS, either row order (RLE data needs biSizeImage). An image the
// bitmap already held is freed first. 32-bit pixels have alpha when the header declares an
// alpha mask (bit fields, or a version 4 or 5 header) or, with a 40-byte header, when the
// fourth byte of some pixel is not zero; otherwise the image is opaque.
LTKIT_EXPORT int L_ConvertFromDIB(BitmapRecord* bitmap, std::uint32_t structSize, const BITMAPINFO* header,
                                  const std::uint8_t* bits);

// Hands the bitmap's DIB block over to the caller, who frees it with GlobalFree; the record
// is left empty. `type` must be DIB_TYPE_INFOHEADER. Null on failure (empty record, bad type).
LTKIT_EXPORT HGLOBAL L_ChangeToDIB(BitmapRecord* bitmap, int type);

// Frees the bitmap's image and empties the record. Safe on a null, zeroed, already freed
// or handed-over record.
LTKIT_EXPORT void L_FreeBitmap(BitmapRecord* bitmap);

// Locks the bitmap's rows for L_GetBitmapRow; calls nest and pair with L_ReleaseBitmap.
LTKIT_EXPORT int L_AccessBitmap(BitmapRecord* bitmap);
LTKIT_EXPORT int L_ReleaseBitmap(BitmapRecord* bitmap);

// Copies row `row` (0 is the top row) into buffer, at most `bytes` bytes of it (a row is
// bitmap->stride bytes, its pixels in DIB layout). Returns the number of bytes copied.
LTKIT_EXPORT int L_GetBitmapRow(BitmapRecord* bitmap, std::uint8_t* buffer, std::int32_t row,
                                std::uint32_t bytes);

// Converts `source` to `bitsPerPixel` (1, 4, 8, 24, 32) into `destination`, which may be the
// same record (then replaced on success only). To 1 bit: Otsu threshold on luminance, a
// black and white palette. To 4 or 8 bits: palette images keep their colours when they fit,
// gray images become gray, colour images take a fixed palette (16 colours at 4 bits, a
// 6x6x6 cube at 8 bits). Flags: COLORRES_OTSU or 0. The palette, user palette, colour
// count, callback and user data arguments must be null/0.
LTKIT_EXPORT int L_ColorResBitmap(BitmapRecord* source, BitmapRecord* destination, std::uint32_t structSize,
                                  int bitsPerPixel, std::uint32_t flags, RGBQUAD* palette, HANDLE userPalette,
                                  std::uint32_t colors, LTKIT_CALLBACK callback, void* userData);

// ---------------------------------------------------------------------------------------
// File module Ltfil15u. Formats are recognised from the content, never from the name:
// BMP, PNG, JPEG, TIFF, GIF (read only, first frame) and PDF (read only: the largest image
// each page draws, decoded from its stream; nothing is rendered). JBIG2 images decode only in
// a build with jbig2dec (the CMake option ZQ_JBIG2, on by default except on Windows, since
// jbig2dec's licence is the AGPL-3.0); without it their load is refused with
// LTKIT_ERROR_CODING_NOT_BUILT, while L_FileInfo still describes the page. Images with alpha (PNG alpha
// channels and tRNS, TIFF extra samples, BMP alpha masks, GIF's transparent index) load at
// 32 bits with their alpha.

LTKIT_EXPORT int L_GetDefaultLoadFileOption(LoadOptionRecord* options, std::uint32_t structSize);
LTKIT_EXPORT int L_GetDefaultSaveFileOption(SaveOptionRecord* options, std::uint32_t structSize);

// Describes the page the options name (page 1 without options): size, the depth a load at
// 0 delivers, page count, resolutions. LTKIT_ERROR_PAGE_NOT_FOUND past the last page. `info`
// must carry its size at offset 0; `flags` FILEINFO_TOTALPAGES or 0.
LTKIT_EXPORT int L_FileInfo(const WCHAR* path, FileInfoRecord* info, std::uint32_t structSize, std::uint32_t flags,
                            LoadOptionRecord* options);

// Loads the page the options name into `bitmap` at `bitsPerPixel`: 0 keeps the file's own
// depth (as L_FileInfo reports it), 1, 4, 8, 24 and 32 convert as L_ColorResBitmap does.
// `order` ORDER_BGRORGRAY or ORDER_BGR, `flags` LOADFILE_*; `callback`/`userData` null.
// When `info` is given (its size set) it is filled as L_FileInfo fills it.
LTKIT_EXPORT int L_LoadFile(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize, int bitsPerPixel,
                            int order, std::uint32_t flags, LTKIT_CALLBACK callback, void* userData,
                            LoadOptionRecord* options, FileInfoRecord* info);

// L_LoadFile with flags LOADFILE_ALLOCATE | LOADFILE_STORE and no callback.
LTKIT_EXPORT int L_LoadBitmap(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize, int bitsPerPixel,
                              int order, LoadOptionRecord* options, FileInfoRecord* info);

// Loads as L_LoadBitmap, then resamples to width x height (nearest neighbour; `sizeFlags`
// must be 0).
LTKIT_EXPORT int L_LoadBitmapResize(const WCHAR* path, BitmapRecord* bitmap, std::uint32_t structSize,
                                    std::int32_t width, std::int32_t height, int bitsPerPixel,
                                    std::uint32_t sizeFlags, int order, LoadOptionRecord* options,
                                    FileInfoRecord* info);

// Saves the bitmap as `format` (FORMAT_BMP, FORMAT_PNG, FORMAT_JPEG, FORMAT_TIFF,
// FORMAT_TIFF_COMPRESSED, FORMAT_TIFF_CCITT_G3) at `bitsPerPixel`, converted first when
// the format or the argument asks: 0 keeps the bitmap's depth where the format holds it
// (PNG writes 4-bit images at 8; JPEG writes gray bitmaps saved at 0 or 8 bits as 8-bit
// gray and everything else as 24-bit colour; format 27 is always 1 bit; a 32-bit BMP with
// alpha gets a version 5 header declaring it, an opaque one a 40-byte header). The file is
// created through the platform layer: LTKIT_ERROR_FILE_CREATE when it cannot be, LTKIT_ERROR_FILE_WRITE
// when writing fails; a file this call created and could not finish is removed (a file a
// page was being appended to is left to the caller). `flags` SAVEFILE_*, `callback` and
// `userData` null, `options` may be null.
LTKIT_EXPORT int L_SaveFile(const WCHAR* path, BitmapRecord* bitmap, int format, int bitsPerPixel,
                            int qualityFactor, std::uint32_t flags, LTKIT_CALLBACK callback, void* userData,
                            SaveOptionRecord* options);

// L_SaveFile with flags 0 and no callback.
LTKIT_EXPORT int L_SaveBitmap(const WCHAR* path, BitmapRecord* bitmap, int format, int bitsPerPixel,
                              int qualityFactor, SaveOptionRecord* options);

// Writes the image of page `page` (from 1) of the PDF `path` to `output` in its own
// encoding, for hosts that extract page images instead of loading them. The image is the
// one L_LoadFile decodes for the page. A DCT image is written as its JPEG data byte for byte
// (the data under any general filters), a gray CCITT image in Group 4 rows of its width
// (/K below 0, 0 black, rows not byte-aligned) as that data in a one-strip Group 4 TIFF;
// the data is copied, not decoded. Any other image, and one that such a file alone would
// not show as the load does (a /Decode array, an image mask, a soft mask), is decoded and
// saved as L_SaveFile saves the bitmap L_LoadFile delivers at 0 bits per pixel: as a Group
// 4 TIFF when it is bilevel (Group 3 fax images among them), else as PNG. `format`
// receives FORMAT_JPEG, FORMAT_TIFF_COMPRESSED or FORMAT_PNG. A file that is not a PDF
// fails with LTKIT_ERROR_FILE_FORMAT, a page past the last with LTKIT_ERROR_PAGE_NOT_FOUND;
// a file this call created and could not finish is removed.
LTKIT_EXPORT int L_SavePdfPageImage(const WCHAR* path, int page, const WCHAR* output, int* format);
