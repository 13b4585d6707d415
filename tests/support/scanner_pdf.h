// Scanner-style PDFs (one JPEG or CCITT image per page) built at test time, the image
// encoders they need, and small file helpers: fixtures of the PDF reader's, the loaders',
// the batch job's and the reliability tests, the benchmarks and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg_file.h"
#include "raster.h"
#include "winapi.h"

namespace zqsupport {

// Test images (components 1 or 3; the bilevel one 1 byte per pixel, 1 = black).
Raster GrayPattern(int width, int height, int seed);
Raster ColorPattern(int width, int height, int seed);
Raster BilevelPattern(int width, int height, int seed);

// One-dimensional Group 3 coded data of a bilevel raster, most significant bit first, as a
// PDF CCITT stream holds it (libtiff's encoder, read back as the raw strip).
std::string EncodeCcittG3(const Raster& raster, const std::string& scratchPath);

struct PdfPage {
    bool ccitt = false;
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    std::string colorSpace = "/DeviceGray";
    std::string data;
    // Replaces the image dictionary's filter entry (with its value), e.g. "/Filter /FlateDecode".
    std::string filterEntry;
    // The CCITT /K value as written ("0", "-1", "1 0 R"); empty leaves /K out.
    std::string kValue = "0";
    // Written instead of the direct /Length of the image, e.g. "9 0 R".
    std::string lengthValue;
};

struct PdfLayout {
    std::string header = "%PDF-1.3";
    // Extra entries of the trailer dictionary, e.g. "/Encrypt 9 0 R".
    std::string trailerExtra;
    // Puts the pages under an intermediate page-tree node (with /Parent and its own /Count).
    bool intermediateNode = false;
    // The page-tree root's /Count; -1 writes the real page count.
    int rootCount = -1;
    // No trailer: the file ends right after the last image's "endstream".
    bool omitTrailer = false;
    // The last image's data runs to the end of the file.
    bool dataToEnd = false;
};

std::string BuildScannerPdf(const std::vector<PdfPage>& pages, const PdfLayout& layout = {});
// One page that draws two images: a small stamp, under the scan or (stampOver) on it, whose
// image object comes first in the file, and a full-page scan at 200 dpi.
std::string BuildStampedScanPdf(const PdfPage& stamp, const PdfPage& scan, bool stampOver);
// An incremental update appended to a PDF: a new page-tree root with the given count.
std::string AppendRootUpdate(const std::string& pdf, int count);

PdfPage JpegPage(const Raster& raster, int quality = 85);
PdfPage CcittPage(const Raster& raster, const std::string& scratchPath);

// Files.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
WideString Wide(const std::string& text);

// Decoders for checks (JPEG: jpeg_file.h).
// A bilevel TIFF decoded by libtiff (1 = black in the result); false on any libtiff error.
bool DecodeBilevelTiff(const std::string& path, Raster& out, std::string* errors = nullptr);
// A binary PGM (P5) or PPM (P6) file.
bool ReadPnm(const std::string& path, Raster& out);

}  // namespace zqsupport
