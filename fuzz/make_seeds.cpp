// Writes the seed corpus of every fuzz target into a folder per target: small valid files
// of each kind that a target takes, made with the toolkit, giflib and the PDF fixtures of
// the reader's tests, so that nothing binary is committed.
//   make_seeds OUTPUT_FOLDER
#include <gif_lib.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostile_pdf.h"
#include "ltkit.h"
#include "scanner_pdf.h"
#include "tiff_file.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Set at the start of main, before any helper builds a path from it.
fs::path g_root;

// Creates the target's folder on first use. A second seed of the same name in one target would
// replace the first, so names must differ within a target.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(g_root / target);
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes FromString(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A packed DIB of a small pattern at 1, 4, 8, 24 or 32 bits, bottom-up unless topDown.
Bytes MakeDib(int width, int height, int bits, bool topDown = false) {
    const int colors = bits <= 8 ? 1 << bits : 0;
    // Rows are padded to a multiple of 4 bytes: 9 pixels at 4 bits are 36 bits, which round up to
    // two 32-bit words, so 8 bytes.
    const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
    // The three parts lie back to back: a 40-byte header, 4 bytes per colour (none at 24 and 32
    // bits), then the rows. ToolkitFile finds the pixels by the same sum.
    Bytes dib(40 + std::size_t(colors) * 4 + stride * std::size_t(height), 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = topDown ? -height : height;
    header.biPlanes = 1;
    header.biBitCount = WORD(bits);
    header.biSizeImage = DWORD(stride * std::size_t(height));
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi
    header.biClrUsed = DWORD(colors);
    std::memcpy(dib.data(), &header, sizeof header);
    for (int i = 0; i < colors; ++i) {
        // Spreads the indexes over 0 to 255, so 16 colours step by 17. The three channels then get
        // different values, which keeps the palette from being a plain gray ramp.
        const std::uint8_t v = std::uint8_t(colors == 2 ? i * 255 : i * 255 / (colors - 1));
        std::uint8_t* entry = dib.data() + 40 + std::size_t(i) * 4;
        entry[0] = v;
        entry[1] = std::uint8_t(255 - v);
        entry[2] = std::uint8_t(v / 2);
    }
    std::uint8_t* rows = dib.data() + 40 + std::size_t(colors) * 4;
    for (int y = 0; y < height; ++y) {
        // Fills whole rows, padding included, with bytes that vary both ways. For y = 1 and i = 3
        // the sum is 37 + 33 = 70 (0x46), and the XOR with 0x5A gives 0x1C.
        for (std::size_t i = 0; i < stride; ++i) rows[std::size_t(y) * stride + i] = std::uint8_t((y * 37 + int(i) * 11) ^ (i % 3 == 0 ? 0x5A : 0));
    }
    return dib;
}

// A packed DIB of one colour (white for 1 bit, black otherwise), as large as asked.
Bytes BlankDib(int width, int height, int bits) {
    // Borrows the header and colour table of a one-pixel DIB; its pixel row is cut off below
    // before the blank rows are added.
    Bytes dib = MakeDib(1, 1, bits);
    const int colors = bits <= 8 ? 1 << bits : 0;
    const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
    dib.resize(40 + std::size_t(colors) * 4);
    // Bytes of 0xFF select colour index 1 for each 1-bit pixel; at 8 bits the zero bytes select
    // index 0.
    dib.resize(dib.size() + stride * std::size_t(height), bits == 1 ? 0xFF : 0);
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    // The copied header still describes one pixel, so its sizes must be brought in line with the
    // new rows. 8000 by 5000 at 1 bit has rows of 1000 bytes, 5000000 in all.
    header.biWidth = width;
    header.biHeight = height;
    header.biSizeImage = DWORD(stride * std::size_t(height));
    std::memcpy(dib.data(), &header, sizeof header);
    return dib;
}

// Saves a DIB through the toolkit in a format; empty when the toolkit refuses it.
Bytes ToolkitFile(const Bytes& dib, int format, int bits, int quality = 0, int page = 0,
                  const fs::path& reuse = {}) {
    // Without a reuse path each save starts from a removed scratch file and returns its bytes.
    // With one, the file is kept between calls so that pages can be added, and the result is empty
    // even on success; the caller reads the file after the last page.
    const fs::path path = reuse.empty() ? g_root / "scratch.tmp" : reuse;
    if (reuse.empty()) fs::remove(path);
    BitmapRecord bitmap{};
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const int colors = int(info->bmiHeader.biClrUsed);
    // The pixels start after the colour table, whose length comes from biClrUsed, so a DIB passed
    // here must have that field filled in, as MakeDib does. A status below 1 means failure.
    if (L_ConvertFromDIB(&bitmap, sizeof bitmap, info, dib.data() + 40 + colors * 4) < 1) return {};
    SaveOptionRecord options{};
    L_GetDefaultSaveFileOption(&options, sizeof options);
    // A page number above 0 sets the page option here and the multi-page flag in the save call; 0
    // leaves both out.
    if (page > 0) {
        options.flags |= SAVEOPTION_PAGE;
        options.pageNumber = page;
    }
    const std::string narrow = path.string();
    const WideString wide(narrow.begin(), narrow.end());
    const int status = L_SaveFile(wide.c_str(), &bitmap, format, bits, quality,
                                  page > 0 ? SAVEFILE_MULTIPAGE : 0u, nullptr, nullptr, &options);
    // Freed before the status is looked at, so a refused save does not leak the bitmap.
    L_FreeBitmap(&bitmap);
    if (status < 1) return {};
    return reuse.empty() ? ReadAll(path) : Bytes{};
}

// A small GIF (the toolkit reads GIF but does not write it), GIF89a or GIF87a.
Bytes MakeGif(bool interlaced, bool version89 = true) {
    const fs::path path = g_root / "scratch.gif";
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return {};
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    // The version has to be chosen before the screen descriptor, because giflib writes the file's
    // signature along with it.
    EGifSetGifVersion(gif, version89);
    EGifPutScreenDesc(gif, 8, 6, 2, 0, map);
    // No local colour map is given, so the image uses the global one set with the screen.
    EGifPutImageDesc(gif, 0, 0, 8, 6, interlaced, nullptr);
    for (int y = 0; y < 6; ++y) {
        GifPixelType row[8];
        for (int x = 0; x < 8; ++x) row[x] = GifPixelType((x + y) % 4);
        EGifPutLine(gif, row, 8);
    }
    // Closing writes the trailer and flushes the file, so it must come before the bytes are read
    // back. giflib keeps its own copy of the colour map, so the one made here is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ReadAll(path);
}

// A gray TIFF in Motorola byte order (the toolkit writes Intel order).
Bytes MakeMotorolaTiff() {
    const fs::path path = g_root / "scratch.tif";
    zqsupport::TiffPage page;
    page.width = 10;
    page.height = 6;
    page.photometric = PHOTOMETRIC_MINISBLACK;
    page.compression = COMPRESSION_PACKBITS;
    // Six rows at three per strip make two strips, so the seed has more than one strip offset.
    page.rowsPerStrip = 3;
    page.rows = [](std::uint32_t y, std::uint8_t* row) {
        // The sum wraps at 256: x = 9 and y = 5 give 225 + 35 = 260, stored as 4.
        for (std::uint32_t x = 0; x < 10; ++x) row[x] = std::uint8_t(x * 25 + y * 7);
    };
    if (!zqsupport::WriteTiff(path.string(), {page}, true)) return {};
    return ReadAll(path);
}

Bytes Prefixed(std::initializer_list<std::uint8_t> prefix, const Bytes& body) {
    Bytes out(prefix);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    g_root = argv[1];
    fs::remove_all(g_root);
    fs::create_directories(g_root);

    // Raster files of every format family, at the depths the toolkit writes.
    std::vector<std::pair<std::string, Bytes>> bmp, png, jpeg, tiff, gif;
    for (const int bits : {1, 4, 8, 24, 32}) {
        bmp.push_back({"bmp" + std::to_string(bits), ToolkitFile(MakeDib(9, 7, bits), ltkit::FORMAT_BMP, 0)});
        png.push_back({"png" + std::to_string(bits), ToolkitFile(MakeDib(9, 7, bits), ltkit::FORMAT_PNG, 0)});
        tiff.push_back({"tif" + std::to_string(bits), ToolkitFile(MakeDib(9, 7, bits), ltkit::FORMAT_TIFF, 0)});
        tiff.push_back({"tiflzw" + std::to_string(bits), ToolkitFile(MakeDib(9, 7, bits), ltkit::FORMAT_TIFF_COMPRESSED, 0)});
    }
    bmp.push_back({"bmp_topdown", ToolkitFile(MakeDib(5, 4, 24, true), ltkit::FORMAT_BMP, 0)});
    jpeg.push_back({"jpeg_gray", ToolkitFile(MakeDib(16, 8, 8), ltkit::FORMAT_JPEG, 8, 40)});
    jpeg.push_back({"jpeg_color", ToolkitFile(MakeDib(17, 9, 24), ltkit::FORMAT_JPEG, 24, 10)});
    tiff.push_back({"tif_g3", ToolkitFile(MakeDib(40, 6, 1), ltkit::FORMAT_TIFF_CCITT_G3, 1)});
    const fs::path multi = g_root / "multi.tmp";
    fs::remove(multi);
    ToolkitFile(MakeDib(8, 4, 1), ltkit::FORMAT_TIFF_COMPRESSED, 0, 0, 1, multi);
    ToolkitFile(MakeDib(6, 3, 24), ltkit::FORMAT_TIFF_COMPRESSED, 0, 0, 2, multi);
    tiff.push_back({"tif_two_pages", ReadAll(multi)});
    gif.push_back({"gif", MakeGif(false)});
    tiff.push_back({"tif_motorola", MakeMotorolaTiff()});
    gif.push_back({"gif_interlaced", MakeGif(true)});
    gif.push_back({"gif87a", MakeGif(false, false)});

    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, Bytes>>*>> families = {
        {"toolkit_bmp", &bmp}, {"toolkit_png", &png}, {"toolkit_jpeg", &jpeg},
        {"toolkit_tiff", &tiff}, {"toolkit_gif", &gif}};
    for (const auto& [target, files] : families) {
        for (const auto& [name, bytes] : *files) {
            if (bytes.empty()) continue;
            Put(target, name, bytes);
            Put("toolkit_any", name, bytes);
        }
    }

    // Scanner-style PDFs: JPEG and CCITT pages, one and two pages, the layouts the reader
    // takes; and a raster file, which the same calls hand to the toolkit.
    const std::string scratch = (g_root / "ccitt.tmp").string();
    const zqsupport::PdfPage gray = zqsupport::JpegPage(zqsupport::GrayPattern(16, 8, 1));
    const zqsupport::PdfPage colour = zqsupport::JpegPage(zqsupport::ColorPattern(12, 10, 2));
    const zqsupport::PdfPage bilevel = zqsupport::CcittPage(zqsupport::BilevelPattern(40, 12, 3), scratch);
    zqsupport::PdfLayout nested;
    nested.intermediateNode = true;
    zqsupport::PdfLayout noTrailer;
    noTrailer.omitTrailer = true;
    Put("pdf_reader", "gray", FromString(zqsupport::BuildScannerPdf({gray})));
    Put("pdf_reader", "colour_ccitt", FromString(zqsupport::BuildScannerPdf({colour, bilevel})));
    Put("pdf_reader", "ccitt_nested", FromString(zqsupport::BuildScannerPdf({bilevel, gray}, nested)));
    Put("pdf_reader", "no_trailer", FromString(zqsupport::BuildScannerPdf({gray, colour}, noTrailer)));
    Put("pdf_reader", "update", FromString(zqsupport::AppendRootUpdate(zqsupport::BuildScannerPdf({gray, bilevel}), 1)));
    Put("pdf_reader", "bmp", bmp[3].second);

    // The toolkit's PDF format: the same documents in other versions, and raw samples.
    zqsupport::PdfLayout v17;
    v17.header = "%PDF-1.7";
    zqsupport::PdfPage raw;
    raw.width = 8;
    raw.height = 4;
    raw.data = std::string(32, '\x5A');
    raw.filterEntry = " ";
    Put("toolkit_pdf", "gray", FromString(zqsupport::BuildScannerPdf({gray}, v17)));
    Put("toolkit_pdf", "colour_ccitt", FromString(zqsupport::BuildScannerPdf({colour, bilevel})));
    Put("toolkit_pdf", "ccitt_nested", FromString(zqsupport::BuildScannerPdf({bilevel, gray}, nested)));
    Put("toolkit_pdf", "raw_gray", FromString(zqsupport::BuildScannerPdf({raw, gray}, v17)));
    // Hostile ones: deflate bombs, a flood of inline images, sizes that lie, forms drawn over;
    // those the format refuses by design are named so.
    for (const zqsupport::HostilePdf& file : zqsupport::HostilePdfs())
        Put("toolkit_pdf", (file.colours.empty() ? "refused_" : "hostile_") + file.name,
            FromString(file.pdf));

    // The list and page operations: files cut apart by the separator, behind the target's
    // selector bytes. The batch job and the multi-image save get mixed lists, the split and
    // the page walk multi-page files.
    const std::string separator = "\n--ZQ--\n";
    auto joined = [&](Bytes prefix, const std::vector<const Bytes*>& files) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i > 0) prefix.insert(prefix.end(), separator.begin(), separator.end());
            prefix.insert(prefix.end(), files[i]->begin(), files[i]->end());
        }
        return prefix;
    };
    auto named = [](const std::vector<std::pair<std::string, Bytes>>& files, const std::string& name) -> const Bytes& {
        for (const auto& file : files)
            if (file.first == name) return file.second;
        std::fprintf(stderr, "make_seeds: no seed %s\n", name.c_str());
        std::exit(1);
    };
    const Bytes& tiffTwoPages = named(tiff, "tif_two_pages");
    const Bytes pdfTwoPages = FromString(zqsupport::BuildScannerPdf({colour, bilevel}));
    Put("batch", "colour_bilevel_gray", joined({0x04}, {&jpeg[1].second, &tiff[0].second, &png[2].second}));
    Put("batch", "bilevel_flag", joined({0x01}, {&bmp[3].second, &gif[0].second}));
    Put("batch", "two_page_tiff_and_bmp", joined({0x02}, {&tiffTwoPages, &bmp[4].second}));
    Put("multi_save", "tiff_pages", joined({0x00, 0x01}, {&tiff[0].second, &jpeg[1].second, &png[3].second}));
    Put("multi_save", "xps_pages", joined({0x01, 0x00}, {&bmp[0].second, &bmp[3].second}));
    Put("multi_save", "bilevel_png", joined({0x83, 0x00}, {&png[3].second}));
    Put("multi_save", "jpeg_first_file", joined({0x04, 0x02}, {&bmp[3].second, &gif[0].second}));
    for (const auto& seed : std::vector<std::pair<std::string, const Bytes*>>{
             {"tiff_two_pages", &tiffTwoPages}, {"bmp", &bmp[3].second}, {"png", &png[1].second}})
        Put("split", seed.first, *seed.second);
    Put("page_walk", "tiff_two_pages", tiffTwoPages);
    Put("page_walk", "pdf_two_pages", pdfTwoPages);
    Put("page_walk", "pdf_update", FromString(zqsupport::AppendRootUpdate(zqsupport::BuildScannerPdf({gray, bilevel}), 1)));
    Put("page_walk", "pdf_nested", FromString(zqsupport::BuildScannerPdf({bilevel, gray}, nested)));

    // Images past the other targets' pixel budget, for the any-size toolkit target.
    for (const auto& [name, bytes] : jpeg) Put("toolkit_large", name, bytes);
    Put("toolkit_large", "tif_g4_blank_40m", ToolkitFile(BlankDib(8000, 5000, 1), ltkit::FORMAT_TIFF_COMPRESSED, 1));
    Put("toolkit_large", "png_gray_blank_20m", ToolkitFile(BlankDib(5000, 4000, 8), ltkit::FORMAT_PNG, 0));

    // Caller DIBs: type selector, flags, then the DIB.
    int index = 0;
    for (const int bits : {1, 4, 8, 24, 32}) {
        const Bytes dib = MakeDib(7, 5, bits, bits == 8);
        for (std::uint8_t type = 0; type < 5; ++type) {
            const std::uint8_t flags = std::uint8_t((index % 2 == 0 ? 0x80 : 0) | (index % 3));
            Put("save_dib", "dib" + std::to_string(index++), Prefixed({type, flags}, dib));
        }
    }

    // BMP files for LoadImageW: flag selector, then the file.
    for (std::size_t i = 0; i < bmp.size(); ++i) {
        if (bmp[i].second.empty()) continue;
        Put("load_image_bmp", bmp[i].first, Prefixed({std::uint8_t(i % 3)}, bmp[i].second));
    }

    for (const char* leftover : {"scratch.tmp", "scratch.gif", "scratch.tif", "multi.tmp", "ccitt.tmp"}) fs::remove(g_root / leftover);
    return 0;
}
