#include "scanner_pdf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <tiffio.h>

namespace zqsupport {

// ---- test images ----

Raster GrayPattern(int width, int height, int seed) {
    Raster r{width, height, 1, std::vector<std::uint8_t>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Two wrapping slopes plus a checkerboard of 8-pixel tiles. With seed 0, (7, 0) gives
            // 21 and (8, 0) gives 24 + 90 = 114.
            r.samples[std::size_t(y) * width + x] =
                static_cast<std::uint8_t>((x * 3 + y * 5 + seed * 37 + ((x / 8 + y / 8) % 2) * 90) & 0xFF);
        }
    }
    return r;
}

Raster ColorPattern(int width, int height, int seed) {
    Raster r{width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &r.samples[(std::size_t(y) * width + x) * 3];
            // Red runs across, green down and blue diagonally, so swapped channels or axes show
            // up.
            p[0] = static_cast<std::uint8_t>((x * 4 + seed * 11) & 0xFF);
            p[1] = static_cast<std::uint8_t>((y * 4 + seed * 29) & 0xFF);
            p[2] = static_cast<std::uint8_t>(((x + y) * 2 + seed * 53) & 0xFF);
        }
    }
    return r;
}

Raster BilevelPattern(int width, int height, int seed) {
    Raster r{width, height, 1, std::vector<std::uint8_t>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool stripe = ((x + seed * 7) / 5 + y / 9) % 3 == 0;
            const bool box = x > width / 4 && x < width / 2 && y > height / 3 && y < height / 2;
            // The inequality is an exclusive or, so the stripes are inverted inside the box.
            // Samples are 1 and 0, where EncodeCcittG3 takes non-zero as black.
            r.samples[std::size_t(y) * width + x] = (stripe != box) ? 1 : 0;
        }
    }
    return r;
}

// ---- encoders ----

namespace {

// Swallows messages that libtiff's default handlers would print to standard error.
void TiffSilence(const char*, const char*, va_list) {}

// libtiff's plain handlers get no user pointer, so the text has to be kept outside the call.
std::string g_tiffErrors;

void TiffCollect(const char* module, const char* format, va_list args) {
    char text[512];
    // Messages longer than 511 characters are cut.
    std::vsnprintf(text, sizeof text, format, args);
    g_tiffErrors += std::string(module != nullptr ? module : "") + ": " + text + "\n";
}

}  // namespace

// Lets libtiff do the fax coding: writes a TIFF at scratchPath, reopens it, takes the strip's
// bytes still compressed and removes the file. A file already at that path is overwritten. Throws
// when the file cannot be created or reopened.
std::string EncodeCcittG3(const Raster& raster, const std::string& scratchPath) {
    TIFFSetErrorHandler(TiffSilence);
    TIFFSetWarningHandler(TiffSilence);
    TIFF* tif = TIFFOpen(scratchPath.c_str(), "w");
    if (tif == nullptr) throw std::runtime_error("cannot create " + scratchPath);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(raster.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(raster.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // No two-dimensional coding and no fill bits, which agrees with PDF's default /K of 0.
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // One strip for the whole image, so that strip 0 is the complete stream when read back.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(raster.height));
    // Rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2.
    std::vector<std::uint8_t> row(std::size_t(raster.width + 7) / 8);
    for (int y = 0; y < raster.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < raster.width; ++x) {
            if (raster.samples[std::size_t(y) * raster.width + x] != 0) {
                // The leftmost pixel is the high bit: pixel 10 sets 0x80 >> 2 = 0x20 in byte 1.
                row[std::size_t(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    // Closing writes out the strip and the directory that the reopening below needs.
    TIFFClose(tif);

    tif = TIFFOpen(scratchPath.c_str(), "r");
    if (tif == nullptr) throw std::runtime_error("cannot reopen " + scratchPath);
    const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(tif, 0));
    std::string data(static_cast<std::size_t>(size), '\0');
    TIFFReadRawStrip(tif, 0, &data[0], size);
    TIFFClose(tif);
    std::remove(scratchPath.c_str());
    return data;
}

// When libjpeg refuses the raster, the page comes back with empty data and no error.
PdfPage JpegPage(const Raster& raster, int quality) {
    PdfPage page;
    page.width = raster.width;
    page.height = raster.height;
    page.colorSpace = raster.components == 3 ? "/DeviceRGB" : "/DeviceGray";
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(raster, JpegOptions().Quality(quality));
    page.data.assign(jpeg.begin(), jpeg.end());
    return page;
}

PdfPage CcittPage(const Raster& raster, const std::string& scratchPath) {
    PdfPage page;
    page.ccitt = true;
    page.width = raster.width;
    page.height = raster.height;
    page.bitsPerComponent = 1;
    page.data = EncodeCcittG3(raster, scratchPath);
    return page;
}

// ---- PDF ----

namespace {

// Appends objects to one string and remembers where each began. The order is Begin, Text, End for
// each object, then Finish once, as the table needs every offset. Offsets count from the start of
// this writer's own text.
class PdfWriter {
public:
    explicit PdfWriter(std::string start) : m_out(std::move(start)) {}
    // Begins object number n at the current offset.
    void Begin(int number) {
        if (static_cast<int>(m_offsets.size()) <= number) m_offsets.resize(std::size_t(number) + 1, 0);
        // Taken before the heading is added, so the offset points at the object number itself.
        m_offsets[std::size_t(number)] = m_out.size();
        m_out += std::to_string(number) + " 0 obj\n";
    }
    void Text(const std::string& text) { m_out += text; }
    void End() { m_out += "endobj\n"; }
    void Finish(const std::string& trailerEntries, std::size_t base) {
        const std::size_t xref = m_out.size();
        // Entry 0 is the head of the free list, so the loop starts at 1.
        m_out += "xref\n0 " + std::to_string(m_offsets.size()) + "\n0000000000 65535 f \n";
        for (std::size_t i = 1; i < m_offsets.size(); ++i) {
            char line[32];
            // The format demands entries of exactly 20 bytes, the space before the newline
            // included. Adding base turns the writer's offset into one from the start of the file.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", m_offsets[i] + base);
            m_out += line;
        }
        m_out += "trailer\n<< /Size " + std::to_string(m_offsets.size()) + " " + trailerEntries +
                 " >>\nstartxref\n" + std::to_string(xref + base) + "\n%%EOF\n";
    }
    std::string& Out() { return m_out; }

private:
    std::string m_out;
    std::vector<std::size_t> m_offsets;
};

// The image XObject's dictionary of a page, through the line that starts its stream.
std::string ImageDictionary(const PdfPage& page) {
    std::string filter = page.filterEntry;
    if (filter.empty()) {
        if (page.ccitt) {
            filter = "/Filter /CCITTFaxDecode /DecodeParms << " +
                     (page.kValue.empty() ? std::string() : "/K " + page.kValue + " ") + "/Columns " +
                     std::to_string(page.width) + " /Rows " + std::to_string(page.height) +
                     " /BlackIs1 false >>";
        } else {
            filter = "/Filter /DCTDecode";
        }
    }
    const std::string length = page.lengthValue.empty() ? std::to_string(page.data.size()) : page.lengthValue;
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width) + " /Height " +
           std::to_string(page.height) + " /ColorSpace " + page.colorSpace + " /BitsPerComponent " +
           std::to_string(page.bitsPerComponent) + " " + filter + " /Length " + length + " >>\nstream\n";
}

}  // namespace

std::string BuildScannerPdf(const std::vector<PdfPage>& pages, const PdfLayout& layout) {
    PdfWriter pdf(layout.header + "\n%\xE2\xE3\xCF\xD3\n");
    const int n = static_cast<int>(pages.size());
    const int rootCount = layout.rootCount >= 0 ? layout.rootCount : n;
    // Objects: 1 catalog, 2 root, 3 intermediate node, then three per page.
    auto pageObject = [](int i) { return 4 + 3 * i; };
    std::string kids;
    for (int i = 0; i < n; ++i) kids += std::to_string(pageObject(i)) + " 0 R ";

    pdf.Begin(1);
    pdf.Text("<< /Type /Catalog /Pages 2 0 R >>\n");
    pdf.End();
    pdf.Begin(2);
    if (layout.intermediateNode) {
        pdf.Text("<< /Type /Pages /Kids [3 0 R] /Count " + std::to_string(rootCount) + " >>\n");
    } else {
        pdf.Text("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(rootCount) + " >>\n");
    }
    pdf.End();
    pdf.Begin(3);
    if (layout.intermediateNode) {
        // An intermediate node names more pages than the root, which must not count.
        pdf.Text("<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " +
                 std::to_string(n + 5) + " >>\n");
    } else {
        pdf.Text("<< /Producer (zq test) >>\n");
    }
    pdf.End();

    for (int i = 0; i < n; ++i) {
        const PdfPage& page = pages[std::size_t(i)];
        const int parent = layout.intermediateNode ? 3 : 2;
        const double wpt = page.width * 72.0 / 200.0;
        const double hpt = page.height * 72.0 / 200.0;
        char box[128];
        std::snprintf(box, sizeof box, "[0 0 %.4f %.4f]", wpt, hpt);
        pdf.Begin(pageObject(i));
        pdf.Text("<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox " + box +
                 " /Resources << /XObject << /Im0 " + std::to_string(pageObject(i) + 2) +
                 " 0 R >> >> /Contents " + std::to_string(pageObject(i) + 1) + " 0 R >>\n");
        pdf.End();

        char content[160];
        std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q\n", wpt, hpt);
        pdf.Begin(pageObject(i) + 1);
        pdf.Text("<< /Length " + std::to_string(std::strlen(content)) + " >>\nstream\n" + content +
                 "endstream\n");
        pdf.End();

        pdf.Begin(pageObject(i) + 2);
        pdf.Text(ImageDictionary(page));
        pdf.Text(page.data);
        if (i == n - 1 && layout.dataToEnd) return pdf.Out();
        pdf.Text("\nendstream\n");
        pdf.End();
    }
    if (layout.omitTrailer) return pdf.Out();
    pdf.Finish("/Root 1 0 R " + layout.trailerExtra, 0);
    return pdf.Out();
}

std::string BuildStampedScanPdf(const PdfPage& stamp, const PdfPage& scan, bool stampOver) {
    PdfWriter pdf("%PDF-1.3\n%\xE2\xE3\xCF\xD3\n");
    // Objects: 1 catalog, 2 root, 3 page, 4 contents, 5 the stamp's image, 6 the scan's.
    const double wpt = scan.width * 72.0 / 200.0;
    const double hpt = scan.height * 72.0 / 200.0;
    pdf.Begin(1);
    pdf.Text("<< /Type /Catalog /Pages 2 0 R >>\n");
    pdf.End();
    pdf.Begin(2);
    pdf.Text("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n");
    pdf.End();
    char box[128];
    std::snprintf(box, sizeof box, "[0 0 %.4f %.4f]", wpt, hpt);
    pdf.Begin(3);
    pdf.Text(std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
             " /Resources << /XObject << /Stamp 5 0 R /Scan 6 0 R >> >> /Contents 4 0 R >>\n");
    pdf.End();
    char scanDraw[96];
    std::snprintf(scanDraw, sizeof scanDraw, "q %.4f 0 0 %.4f 0 0 cm /Scan Do Q\n", wpt, hpt);
    char stampDraw[96];
    std::snprintf(stampDraw, sizeof stampDraw, "q %.4f 0 0 %.4f 36 36 cm /Stamp Do Q\n",
                  stamp.width * 72.0 / 200.0, stamp.height * 72.0 / 200.0);
    const std::string content =
        stampOver ? std::string(scanDraw) + stampDraw : std::string(stampDraw) + scanDraw;
    pdf.Begin(4);
    pdf.Text("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\n");
    pdf.End();
    for (int i = 0; i < 2; ++i) {
        const PdfPage& image = i == 0 ? stamp : scan;
        pdf.Begin(5 + i);
        pdf.Text(ImageDictionary(image));
        pdf.Text(image.data);
        pdf.Text("\nendstream\n");
        pdf.End();
    }
    pdf.Finish("/Root 1 0 R", 0);
    return pdf.Out();
}

// Leaves the original bytes as they are and appends a new object 1, a page node with the given
// count, with its own table and a trailer naming it as root.
std::string AppendRootUpdate(const std::string& pdf, int count) {
    std::string out = pdf;
    const std::size_t base = out.size();
    PdfWriter update("");
    update.Begin(1);
    update.Text("<< /Type /Pages /Kids [] /Count " + std::to_string(count) + " >>\n");
    update.End();
    // The new object starts at 0 in the update, so behind a 500-byte file it is listed at 500.
    update.Finish("/Root 1 0 R", base);
    return out + update.Out();
}

// ---- files ----

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open ends here too, since the stream stays in its failed state.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, just like an empty file; ReadPnm then finds
// no magic and returns false.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool FileExists(const std::string& path) {
    // With an error code, a failed query gives false instead of throwing.
    std::error_code failed;
    return std::filesystem::exists(path, failed);
}

WideString Wide(const std::string& text) {
    WideString out;
    // One byte becomes one character, without decoding UTF-8. The unsigned type prevents sign
    // extension, so 0xE9 becomes 0x00E9.
    for (unsigned char c : text) out += static_cast<WCHAR>(c);
    return out;
}

// ---- decoders ----

bool DecodeBilevelTiff(const std::string& path, Raster& out, std::string* errors) {
    g_tiffErrors.clear();
    TIFFSetErrorHandler(TiffCollect);
    TIFFSetWarningHandler(TiffCollect);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    bool ok = tif != nullptr;
    if (ok) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint16_t photometric = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        out.components = 1;
        out.samples.assign(std::size_t(width) * height, 0);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        // The first unreadable row ends both loops; out keeps the rows before it, and the rest
        // stay 0, white.
        for (std::uint32_t y = 0; ok && y < height; ++y) {
            ok = TIFFReadScanline(tif, row.data(), y, 0) == 1;
            for (std::uint32_t x = 0; ok && x < width; ++x) {
                const bool bit = (row[x / 8] & (0x80 >> (x % 8))) != 0;
                // White is zero in a min-is-white file.
                const bool black = photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
                out.samples[std::size_t(y) * width + x] = black ? 1 : 0;
            }
        }
        TIFFClose(tif);
    }
    // Handed over on success as well, because warnings do not make the decoding fail.
    if (errors != nullptr) *errors = g_tiffErrors;
    TIFFSetErrorHandler(TiffSilence);
    TIFFSetWarningHandler(TiffSilence);
    return ok;
}

// Takes binary gray or RGB files with a maximum of 255. A comment in the header makes the number
// parsing fail, and the result is false.
bool ReadPnm(const std::string& path, Raster& out) {
    const std::string bytes = ReadFileBytes(path);
    std::istringstream in(bytes);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    if ((magic != "P5" && magic != "P6") || maxval != 255 || width <= 0 || height <= 0) return false;
    // Exactly one whitespace byte separates header and samples; skipping more could swallow
    // samples that look like spaces.
    in.get();
    out.width = width;
    out.height = height;
    out.components = magic == "P6" ? 3 : 1;
    out.samples.resize(std::size_t(width) * height * out.components);
    in.read(reinterpret_cast<char*>(out.samples.data()), static_cast<std::streamsize>(out.samples.size()));
    // A short file gives false, though out has already been resized.
    return static_cast<std::size_t>(in.gcount()) == out.samples.size();
}

}  // namespace zqsupport
