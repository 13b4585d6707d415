// Writes a set of sample scans for the demo and the tests: colour and gray JPEG pages at
// 200 and 300 dpi, bilevel CCITT G4 TIFF pages, a PNG chart, and on request a three-page
// TIFF. The pages are drawn here (a letterhead, lines of "text", a photo, a table), so no
// sample image is kept in the repository.
//   fcnv_make_samples OUTDIR [--scale N] [--multipage]
// --scale N divides every page size by N (small fixtures for tests). manifest.txt lists
// each file with the width, height and bits per pixel of its pages.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <tiffio.h>

#include "jpeg_file.h"
#include "png_file.h"
#include "tiff_file.h"

namespace {

// An RGB page being drawn.
struct Page {
    int width;
    int height;
    int dpi;
    std::vector<std::uint8_t> rgb;

    Page(int w, int h, int resolution)
        : width(w), height(h), dpi(resolution), rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 255) {}

    void Fill(int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(x)) * 3];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
    }
    std::uint8_t Luminance(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(x)) * 3];
        return static_cast<std::uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
    }
};

// A small deterministic generator, so that every run draws the same pages.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    int Next(int bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(bound));
    }

private:
    std::uint32_t state_;
};

// Margins, a heading, paragraphs of word-like bars, and in colour a photo with a gradient.
Page DrawDocument(int width, int height, int dpi, std::uint32_t seed, bool colour, bool photo) {
    Page page(width, height, dpi);
    Random random(seed);
    const int margin = width / 12;
    const int line = std::max(3, dpi / 12);  // about six lines per inch
    int y = margin;
    if (colour) page.Fill(margin, y, width - margin, y + line * 2, 20, 60, 140);
    else page.Fill(margin, y, width / 2, y + line * 2, 0, 0, 0);
    y += line * 4;
    if (photo) {
        const int x0 = width / 2, x1 = width - margin, y1 = y + height / 4;
        for (int py = y; py < y1; ++py)
            for (int px = x0; px < x1; ++px) {
                const int u = (px - x0) * 255 / std::max(1, x1 - x0), v = (py - y) * 255 / std::max(1, y1 - y);
                page.Fill(px, py, px + 1, py + 1, static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(180 - v / 2),
                          static_cast<std::uint8_t>(255 - u / 2));
            }
    }
    const int textRight = photo ? width / 2 - margin / 2 : width - margin;
    while (y + line < height - margin) {
        int x = margin;
        const int right = y < height / 4 + line * 4 ? textRight : width - margin;
        while (x < right) {
            const int word = line / 2 + random.Next(line * 3);
            page.Fill(x, y, std::min(x + word, right), y + line * 2 / 3, 10, 10, 10);
            x += word + line / 2;
        }
        y += line + (random.Next(8) == 0 ? line : 0);
    }
    return page;
}

// A PNG chart: axes and coloured bars.
Page DrawChart(int width, int height, int dpi) {
    Page page(width, height, dpi);
    const int margin = width / 10;
    page.Fill(margin, height - margin, width - margin, height - margin + 3, 0, 0, 0);
    page.Fill(margin, margin, margin + 3, height - margin, 0, 0, 0);
    const std::uint8_t colours[][3] = {{200, 40, 40}, {40, 160, 60}, {40, 80, 200}, {230, 170, 20}, {120, 50, 160}};
    const int bars = 5, slot = (width - 2 * margin) / bars;
    for (int i = 0; i < bars; ++i) {
        const int top = margin + (height - 2 * margin) * (i * 37 % 90) / 100;
        page.Fill(margin + i * slot + slot / 5, top, margin + (i + 1) * slot - slot / 5, height - margin,
                  colours[i][0], colours[i][1], colours[i][2]);
    }
    return page;
}

bool WriteJpeg(const std::string& path, const Page& page, bool gray, int quality) {
    const zqsupport::JpegOptions options = zqsupport::JpegOptions().Quality(quality).Dpi(page.dpi);
    if (!gray) return zqsupport::WriteJpeg(path, zqsupport::RasterView{page.rgb.data(), page.width, page.height, 3,
                                                                       static_cast<std::size_t>(page.width) * 3},
                                           options);
    zqsupport::Raster luminance(page.width, page.height, 1);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) luminance.At(x, y, 0) = page.Luminance(x, y);
    return zqsupport::WriteJpeg(path, luminance, options);
}

// Bilevel pages with CCITT Group 4 coding, one directory per page.
bool WriteG4Tiff(const std::string& path, const std::vector<Page>& pages) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    std::vector<zqsupport::TiffPage> tiffPages;
    for (const Page& page : pages) {
        zqsupport::TiffPage tiff = zqsupport::OneBitTiffPage(static_cast<std::uint32_t>(page.width),
                                                             static_cast<std::uint32_t>(page.height),
                                                             PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
        tiff.fillOrder = FILLORDER_MSB2LSB;
        tiff.dpi = static_cast<float>(page.dpi);
        tiff.subfilePage = tiff.pageNumber = pages.size() > 1;
        tiff.rows = [&page](std::uint32_t y, std::uint8_t* row) {
            std::fill(row, row + (page.width + 7) / 8, std::uint8_t{0});
            for (int x = 0; x < page.width; ++x)
                if (page.Luminance(x, static_cast<int>(y)) < 128) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        };
        tiffPages.push_back(std::move(tiff));
    }
    return zqsupport::WriteTiff(path, tiffPages);
}

bool WritePng(const std::string& path, const Page& page) {
    return zqsupport::WritePng(path,
                               zqsupport::RasterView{page.rgb.data(), page.width, page.height, 3,
                                                     static_cast<std::size_t>(page.width) * 3},
                               zqsupport::PngOptions().Dpi(page.dpi));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"writes sample scans for the demo and the tests"};
    std::string folder;
    int scale = 1;
    bool multipage = false;
    app.add_option("OUTDIR", folder, "existing folder for the samples")->required()->check(CLI::ExistingDirectory);
    app.add_option("--scale", scale, "divide every page size by this")->check(CLI::Range(1, 64));
    app.add_flag("--multipage", multipage, "also write multipage.tif, three bilevel pages of different sizes");
    CLI11_PARSE(app, argc, argv);

    auto size = [scale](int pixels) { return std::max(16, pixels / scale); };
    const std::string base = folder + "/";
    // What was written, one line per file: name, then width, height and bits per pixel of
    // each page, so that tests can compare what the library reports with what was drawn.
    std::string manifest;
    bool ok = true;
    auto note = [&](const std::string& name, const std::vector<Page>& pages, int bits) {
        manifest += name;
        for (const Page& page : pages)
            manifest += " " + std::to_string(page.width) + " " + std::to_string(page.height) + " " + std::to_string(bits);
        manifest += "\n";
    };
    auto jpeg = [&](const std::string& name, const Page& page, bool gray, int quality) {
        ok = ok && WriteJpeg(base + name, page, gray, quality);
        note(name, {page}, gray ? 8 : 24);
    };
    auto fax = [&](const std::string& name, const std::vector<Page>& pages) {
        ok = ok && WriteG4Tiff(base + name, pages);
        note(name, pages, 1);
    };
    // Letter at 200 dpi and A4 at 300 dpi, as office scanners deliver them.
    jpeg("scan-01-colour.jpg", DrawDocument(size(1700), size(2200), 200, 1, true, true), false, 85);
    jpeg("scan-02-colour.jpg", DrawDocument(size(2480), size(3508), 300, 2, true, false), false, 80);
    jpeg("scan-03-gray.jpg", DrawDocument(size(1654), size(2339), 200, 3, false, true), true, 85);
    fax("scan-04-bilevel.tif", {DrawDocument(size(2480), size(3508), 300, 4, false, false)});
    fax("scan-05-bilevel.tif", {DrawDocument(size(1700), size(2200), 200, 5, false, false)});
    const Page chart = DrawChart(size(1240), size(1754), 150);
    ok = ok && WritePng(base + "scan-06-chart.png", chart);
    note("scan-06-chart.png", {chart}, 24);
    if (multipage)
        fax("multipage.tif", {DrawDocument(size(1700), size(2200), 200, 7, false, false),
                              DrawDocument(size(2480), size(3508), 300, 8, false, false),
                              DrawDocument(size(1240), size(1754), 150, 9, false, false)});
    if (ok) {
        FILE* file = std::fopen((base + "manifest.txt").c_str(), "w");
        ok = file != nullptr && std::fputs(manifest.c_str(), file) >= 0;
        if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "fcnv_make_samples: could not write the samples into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
