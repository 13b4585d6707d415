// A PDF page's image in its own encoding, for hosts that extract images rather than load
// them: the image is the one the PDF format loads for the page (the largest it draws).
#include <vector>

#include "file/codec_table.h"
#include "file/codecs/pdf_document.h"
#include "file/codecs/tiff_io.h"
#include "file/file_api.h"
#include "file/file_io.h"
#include "kernel/bitmap_record.h"

namespace ltkit {
namespace {

// What the page's image is kept as: JPEG or Group 4 data as it stands, or a decode of the page.
enum class Keeping { kJpegData, kGroup4Data, kDecoded };

// Whether a JPEG or TIFF file of the image's data alone shows what the load delivers: no
// /Decode array, no mask or soft mask; fax data in Group 4 rows of the image's width, 0 black.
bool KeepsItsData(const PdfPageImage& image) {
    if (image.imageMask || image.hasSoftMask || !image.decode.empty()) return false;
    if (image.coding == PdfImageCoding::Dct) return true;
    const CcittParameters& fax = image.ccitt;
    return image.coding == PdfImageCoding::Ccitt && image.color.kind == PdfColorKind::Gray && fax.k < 0 &&
           !fax.encodedByteAlign && !fax.blackIs1 && fax.columns == image.width &&
           (fax.rows <= 0 || fax.rows >= image.height);
}

// Finds the page's image (described in `found`); an image that keeps its data has that data
// read into `data`.
int FindKeeping(ByteSpan file, int page, Keeping* keeping, PdfPageImage* found,
                std::vector<std::uint8_t>* data) {
    return Guarded([&]() -> int {
        PdfDocument document;
        document.Open(file);
        if (page < 1 || page > document.PageCount()) return LTKIT_ERROR_PAGE_NOT_FOUND;
        PdfPageImage image;
        if (!document.FindPageImage(page, &image)) return LTKIT_ERROR_UNSUPPORTED;
        *keeping = Keeping::kDecoded;
        if (!KeepsItsData(image)) return LTKIT_SUCCESS;
        // Read within the limits the load reads it in.
        document.ReadImageData(image, CodedDataLimit(image, 0), data, nullptr);
        *keeping = image.coding == PdfImageCoding::Dct ? Keeping::kJpegData : Keeping::kGroup4Data;
        *found = image;
        return LTKIT_SUCCESS;
    });
}

int WriteNewFile(const WCHAR* path, const std::vector<std::uint8_t>& data) {
    FileHandle file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return LTKIT_ERROR_FILE_CREATE;
    const bool written = WriteAll(file.get(), data.data(), data.size());
    if (!file.Close() || !written) {
        DeleteFileW(path);
        return LTKIT_ERROR_FILE_WRITE;
    }
    return LTKIT_SUCCESS;
}

// Group 4 data as a one-strip TIFF file: white is 0, rows of the image's width and height,
// its resolution on the page.
int WriteGroup4File(const WCHAR* path, const PdfPageImage& image, std::vector<std::uint8_t>& data) {
    FileHandle file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return LTKIT_ERROR_FILE_CREATE;
    TiffHandleStream stream{file.get(), false};
    TiffDiagnostics diagnostics;
    bool ok = false;
    {
        TiffPtr tif = OpenTiffForWriting(stream, diagnostics, false);
        if (tif) {
            TIFF* t = tif.get();
            ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width)) &&
                 TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height)) &&
                 TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
                 TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
                 TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
                 TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
                 TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                 TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(image.height));
            if (ok && image.xResolution > 0 && image.yResolution > 0)
                ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(image.xResolution)) &&
                     TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(image.yResolution)) &&
                     TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            ok = ok && TIFFWriteRawStrip(t, 0, data.data(), static_cast<tmsize_t>(data.size())) >= 0 &&
                 TIFFWriteDirectory(t);
        }
    }
    ok = ok && !stream.failed && diagnostics.errors == 0;
    if (!file.Close() || !ok) {
        DeleteFileW(path);
        return LTKIT_ERROR_FILE_WRITE;
    }
    return LTKIT_SUCCESS;
}

// The page decoded as L_LoadFile delivers it, saved as a Group 4 TIFF when it is bilevel
// (a fax image, or any 1-bit image), else as PNG; neither loses a pixel.
int SaveDecodedPage(const WCHAR* path, int page, const WCHAR* output, int* format) {
    LoadOptionRecord options;
    GetDefaultLoadOptions(&options, sizeof options);
    options.pageNumber = page;
    BitmapRecord bitmap{};
    int status = LoadFile(path, &bitmap, sizeof bitmap, 0, ORDER_BGRORGRAY,
                          LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr, &options, nullptr);
    if (status < LTKIT_SUCCESS) return status;
    *format = bitmap.bitsPerPixel == 1 ? FORMAT_TIFF_COMPRESSED : FORMAT_PNG;
    status = SaveFile(output, &bitmap, *format, 0, 0, 0, nullptr, nullptr, nullptr);
    FreeRecord(&bitmap);
    return status;
}

}  // namespace

int SavePdfPageImage(const WCHAR* path, int page, const WCHAR* output, int* format) {
    if (path == nullptr || output == nullptr || format == nullptr) return LTKIT_ERROR_INVALID_PARAMETER;
    *format = FORMAT_NONE;
    Keeping keeping = Keeping::kDecoded;
    PdfPageImage image;
    std::vector<std::uint8_t> data;
    {
        FileContent content;
        int status = content.Read(path);
        if (status != LTKIT_SUCCESS) return status;
        if (FindCodecByContent(content.span()) != &kPdfCodec) return LTKIT_ERROR_FILE_FORMAT;
        status = FindKeeping(content.span(), page, &keeping, &image, &data);
        if (!content.Finish()) return LTKIT_ERROR_FILE_READ;
        if (status != LTKIT_SUCCESS) return status;
    }
    if (keeping == Keeping::kDecoded) return SaveDecodedPage(path, page, output, format);
    if (keeping == Keeping::kGroup4Data) {
        const int status = WriteGroup4File(output, image, data);
        if (status == LTKIT_SUCCESS) *format = FORMAT_TIFF_COMPRESSED;
        return status;
    }
    const int status = WriteNewFile(output, data);
    if (status == LTKIT_SUCCESS) *format = FORMAT_JPEG;
    return status;
}

}  // namespace ltkit
