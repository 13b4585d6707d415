// Printing through the platform layer and reading back what the XPS writer made: the zip's
// parts (minizip), rendered pages (xpstopng of libgxps) and PNG images (libpng).
#pragma once

#include <png.h>
#include <unzip.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gdi_test_images.h"
#include "outside_shell.h"
#include "raster.h"
#include "winapi.h"

namespace xps_test {

const WCHAR kXps[] = u"Microsoft XPS Document Writer";

// One bitmap placed on a page, in device pixels.
struct Placement {
    const gdi_test::Dib* dib;
    int x, y, width, height;
};

// Prints the pages as an application does; false at the first failing call.
inline bool PrintPages(const std::string& output,
                       const std::vector<std::vector<Placement>>& pages) {
    HDC printer = CreateDCW(kXps, kXps, nullptr, nullptr);
    if (printer == nullptr) return false;
    const std::u16string name = gdi_test::Wide(output);
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = name.c_str();
    info.lpszOutput = name.c_str();
    bool ok = StartDocW(printer, &info) > 0;
    for (const auto& page : pages) {
        if (!ok) break;
        ok = StartPage(printer) > 0;
        for (const Placement& p : page) {
            if (!ok) break;
            const std::vector<std::uint8_t> packed = p.dib->Packed();
            const auto* bmi = reinterpret_cast<const BITMAPINFO*>(packed.data());
            const std::uint8_t* bits =
                packed.data() + sizeof(BITMAPINFOHEADER) + p.dib->palette.size() * 4;
            HBITMAP bitmap = CreateDIBitmap(printer, &bmi->bmiHeader, CBM_INIT, bits, bmi,
                                            DIB_RGB_COLORS);
            HDC memory = CreateCompatibleDC(printer);
            HGDIOBJ previous = SelectObject(memory, bitmap);
            ok = bitmap != nullptr && previous != nullptr &&
                 StretchBlt(printer, p.x, p.y, p.width, p.height, memory, 0, 0, p.dib->width,
                            p.dib->height, SRCCOPY);
            SelectObject(memory, previous);
            DeleteDC(memory);
            DeleteObject(bitmap);
        }
        if (ok) ok = EndPage(printer) > 0;
    }
    const bool ended = EndDoc(printer) > 0;
    DeleteDC(printer);
    return ok && ended;
}

// The parts of a zip, by name; empty when it cannot be read.
inline std::map<std::string, std::string> ReadZip(const std::string& path) {
    std::map<std::string, std::string> parts;
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) return parts;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        std::string content(static_cast<std::size_t>(info.uncompressed_size), '\0');
        const int read = content.empty() ? 0
                                         : unzReadCurrentFile(zip, content.data(),
                                                              static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        if (read != static_cast<int>(content.size())) break;
        parts[name] = content;
    }
    unzClose(zip);
    return parts;
}

struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    std::uint32_t pixelsPerMetreX = 0, pixelsPerMetreY = 0;
};

inline std::uint32_t BigEndian(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// IHDR and pHYs of a PNG held in memory.
inline PngHeader ReadPngHeader(const std::string& png) {
    PngHeader h;
    if (png.size() < 33 || png.compare(12, 4, "IHDR") != 0) return h;
    h.width = BigEndian(png, 16);
    h.height = BigEndian(png, 20);
    h.bitDepth = std::uint8_t(png[24]);
    h.colourType = std::uint8_t(png[25]);
    const std::size_t phys = png.find("pHYs");
    if (phys != std::string::npos && phys + 12 <= png.size()) {
        h.pixelsPerMetreX = BigEndian(png, phys + 4);
        h.pixelsPerMetreY = BigEndian(png, phys + 8);
    }
    return h;
}

// A rendered page: RGB samples, and its pixels as colours.
struct RenderedPage : zqsupport::Raster {
    using zqsupport::Raster::At;
    gdi_test::Rgb At(int x, int y) const { return {At(x, y, 0), At(x, y, 1), At(x, y, 2)}; }
};

inline bool ReadPngFile(const std::string& path, RenderedPage& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.components = 3;
    out.samples.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.samples.data(), 0, nullptr) != 0;
}

// The outside XPS renderers: libgxps's xpstopng and mupdf's mutool.
enum class Renderer { XpsToPng, MuTool };

inline const char* RendererName(Renderer r) { return r == Renderer::XpsToPng ? "xpstopng" : "mutool"; }
inline void PrintTo(Renderer r, std::ostream* os) { *os << RendererName(r); }

inline bool HaveRenderer(Renderer r) { return zqsupport::HaveNativeTool(RendererName(r)); }

inline bool HaveXpsToPng() { return HaveRenderer(Renderer::XpsToPng); }

// Renders every page at `dpi`; the pages in order, none when the renderer fails.
inline std::vector<RenderedPage> Render(const std::string& xps, int dpi, const std::string& prefix,
                                        Renderer renderer = Renderer::XpsToPng) {
    using zqsupport::ShellQuote;
    using zqsupport::ShellQuotePath;
    const std::string command =
        renderer == Renderer::XpsToPng
            ? "xpstopng -r " + std::to_string(dpi) + " " + ShellQuotePath(xps) + " " + ShellQuotePath(prefix) +
                  " >/dev/null 2>&1"
            : "mutool draw -q -r " + std::to_string(dpi) + " -o " + ShellQuote(zqsupport::NativePath(prefix) + "-%d.png") +
                  " " + ShellQuotePath(xps) + " >/dev/null 2>&1";
    std::vector<RenderedPage> pages;
    if (zqsupport::RunShell(command).status != 0) return pages;
    for (int page = 1;; ++page) {
        RenderedPage raster;
        const std::string file = prefix + "-" + std::to_string(page) + ".png";
        if (!ReadPngFile(file, raster)) break;
        std::remove(file.c_str());
        pages.push_back(std::move(raster));
    }
    return pages;
}

}  // namespace xps_test
