// Images with transparency through every output that drops the alpha, checked on the
// written files with outside readers: transparent pixels come out white, opaque ones
// unchanged, a half-transparent one as its blend with white. The outputs that keep the
// alpha (a load at 32 bits, a PNG or BMP saved from it, a TIFF page at 32 bits) keep it.
//
// Every source image is three 16x16 blocks side by side: transparent (black under it),
// opaque, and half-transparent (alpha 128; GIF, which has no partial transparency, has
// an opaque third block).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "output_test_support.h"
#include "outside_shell.h"
#include "raster.h"
#include "tiff_file.h"

namespace {

using namespace output_test;

constexpr int kBlock = 16;
constexpr int kWidth = 3 * kBlock;
constexpr int kHeight = kBlock;

struct Rgba {
    int r, g, b, a;
};

int Blend(int sample, int alpha) { return (sample * alpha + 255 * (255 - alpha) + 127) / 255; }

// ---------------------------------------------------------------------------------------
// Source files, one per way alpha arrives.

enum class Kind { PngRgba, PngGrayAlpha, PngPaletteTrns, TiffUnassociated, TiffAssociated, BmpV4, BmpV5, Gif };

// The three block colours of a kind.
std::vector<Rgba> BlocksOf(Kind kind) {
    switch (kind) {
    case Kind::PngGrayAlpha: return {{0, 0, 0, 0}, {60, 60, 60, 255}, {30, 30, 30, 128}};
    case Kind::Gif: return {{0, 0, 0, 0}, {200, 30, 40, 255}, {20, 60, 160, 255}};
    default: return {{0, 0, 0, 0}, {200, 30, 40, 255}, {20, 60, 160, 128}};
    }
}

Rgba PixelAt(Kind kind, int x) { return BlocksOf(kind)[static_cast<std::size_t>(x / kBlock)]; }

bool WritePng(const std::string& path, Kind kind) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    std::vector<png_byte> pixels;
    std::vector<png_byte> colormap;
    const std::vector<Rgba> blocks = BlocksOf(kind);
    if (kind == Kind::PngPaletteTrns) {
        image.format = PNG_FORMAT_RGBA_COLORMAP;
        image.colormap_entries = 3;
        for (const Rgba& c : blocks) colormap.insert(colormap.end(), {png_byte(c.r), png_byte(c.g), png_byte(c.b), png_byte(c.a)});
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(png_byte(x / kBlock));
    } else {
        const bool gray = kind == Kind::PngGrayAlpha;
        image.format = gray ? PNG_FORMAT_GA : PNG_FORMAT_RGBA;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Rgba c = PixelAt(kind, x);
                if (gray) pixels.insert(pixels.end(), {png_byte(c.r), png_byte(c.a)});
                else pixels.insert(pixels.end(), {png_byte(c.r), png_byte(c.g), png_byte(c.b), png_byte(c.a)});
            }
    }
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                   colormap.empty() ? nullptr : colormap.data()) != 0;
}

bool WriteTiff(const std::string& path, bool associated) {
    zqsupport::TiffPage page;
    page.width = kWidth;
    page.height = kHeight;
    page.samplesPerPixel = 4;
    page.photometric = PHOTOMETRIC_RGB;
    page.planarConfig = PLANARCONFIG_CONTIG;
    page.extraSamples = {static_cast<std::uint16_t>(associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA)};
    page.rows = [associated](std::uint32_t, std::uint8_t* row) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba c = PixelAt(Kind::TiffUnassociated, x);
            // Associated alpha stores the colour premultiplied.
            auto sample = [&](int v) { return std::uint8_t(associated ? (v * c.a + 127) / 255 : v); };
            const std::uint8_t pixel[] = {sample(c.r), sample(c.g), sample(c.b), std::uint8_t(c.a)};
            std::copy(pixel, pixel + 4, row + 4 * x);
        }
    };
    return zqsupport::WriteTiff(path, {page});
}

void Put16(std::vector<std::uint8_t>& b, unsigned v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); }
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }

// A packed 32-bit DIB with a version 4 header (bit fields with an alpha mask) or a
// version 5 header (BI_RGB pixels, the alpha mask stated in the header).
std::vector<std::uint8_t> VersionedDib(Kind kind) {
    const bool v5 = kind == Kind::BmpV5;
    std::vector<std::uint8_t> d;
    Put32(d, v5 ? 124 : 108);
    Put32(d, kWidth);
    Put32(d, kHeight);
    Put16(d, 1);
    Put16(d, 32);
    Put32(d, v5 ? BI_RGB : BI_BITFIELDS);
    Put32(d, kWidth * kHeight * 4);
    Put32(d, 2835);
    Put32(d, 2835);
    Put32(d, 0);
    Put32(d, 0);
    // Masks: the fourth byte of each pixel is alpha.
    Put32(d, 0x00FF0000);
    Put32(d, 0x0000FF00);
    Put32(d, 0x000000FF);
    Put32(d, 0xFF000000);
    d.resize(v5 ? 124 : 108, 0);
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba c = PixelAt(kind, x);
            d.insert(d.end(), {std::uint8_t(c.b), std::uint8_t(c.g), std::uint8_t(c.r), std::uint8_t(c.a)});
        }
    return d;
}

bool WriteBmp(const std::string& path, Kind kind) {
    const std::vector<std::uint8_t> dib = VersionedDib(kind);
    const std::uint32_t header = kind == Kind::BmpV5 ? 124 : 108;
    std::vector<std::uint8_t> file = {'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + dib.size()));
    Put32(file, 0);
    Put32(file, 14 + header);
    file.insert(file.end(), dib.begin(), dib.end());
    WriteBytes(path, file);
    return true;
}

bool WriteGif(const std::string& path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return false;
    GifColorType colours[4] = {{0, 0, 0}, {200, 30, 40}, {20, 60, 160}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    bool ok = map != nullptr && EGifPutScreenDesc(gif, kWidth, kHeight, 8, 3, map) == GIF_OK;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = 0;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(kWidth);
    for (int x = 0; x < kWidth; ++x) row[static_cast<std::size_t>(x)] = GifPixelType(x / kBlock);
    for (int y = 0; y < kHeight && ok; ++y) ok = EGifPutLine(gif, row.data(), kWidth) == GIF_OK;
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

struct KindCase {
    const char* name;
    Kind kind;
    const char* file;
};

const KindCase kKinds[] = {
    {"png_rgba", Kind::PngRgba, "logo.png"},
    {"png_gray_alpha", Kind::PngGrayAlpha, "logo.png"},
    {"png_palette_trns", Kind::PngPaletteTrns, "logo.png"},
    {"tiff_unassociated", Kind::TiffUnassociated, "logo.tif"},
    {"tiff_associated", Kind::TiffAssociated, "logo.tif"},
    {"bmp_v4_bitfields", Kind::BmpV4, "logo.bmp"},
    {"bmp_v5_rgb", Kind::BmpV5, "logo.bmp"},
    {"gif_transparent_index", Kind::Gif, "logo.gif"},
};

bool WriteSource(const std::string& path, Kind kind) {
    switch (kind) {
    case Kind::PngRgba: case Kind::PngGrayAlpha: case Kind::PngPaletteTrns: return WritePng(path, kind);
    case Kind::TiffUnassociated: return WriteTiff(path, false);
    case Kind::TiffAssociated: return WriteTiff(path, true);
    case Kind::BmpV4: case Kind::BmpV5: return WriteBmp(path, kind);
    case Kind::Gif: return WriteGif(path);
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Outside readers: every written file becomes a PNM image (with a separate alpha image
// where the file keeps alpha).

using zqsupport::Raster;

// Sample c of a pixel; a gray image (P5) gives its one sample for every channel.
int Sample(const Raster& r, int x, int y, int c) { return r.At(x, y, r.components == 1 ? 0 : c); }

Raster ReadPnm(const std::string& path) {
    Raster r;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> r.width >> r.height >> maxval;
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || maxval != 255) return Raster{};
    r.components = magic == "P5" ? 1 : 3;
    r.samples.resize(r.RowBytes() * r.height);
    in.read(reinterpret_cast<char*>(r.samples.data()), static_cast<std::streamsize>(r.samples.size()));
    return in ? r : Raster{};
}

// A kWidth x kHeight image as ImageMagick's stream gives it, 8-bit RGBA: the colour and
// the alpha apart.
Raster ReadRgba(const std::string& path, Raster* alpha) {
    const std::vector<std::uint8_t> rgba = ReadBytes(path);
    if (rgba.size() != static_cast<std::size_t>(kWidth) * kHeight * 4) return Raster{};
    Raster colour(kWidth, kHeight, 3, std::vector<std::uint8_t>());
    *alpha = Raster(kWidth, kHeight, 1, std::vector<std::uint8_t>());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        colour.samples.insert(colour.samples.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
                              rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
        alpha->samples.push_back(rgba[i + 3]);
    }
    return colour;
}

// A command line of the machine's shell, quietly; true when it succeeded.
bool Shell(const std::string& command) { return zqsupport::RunShell(command + " 2>/dev/null").status == 0; }

// A path of ours as the outside tool sees it, quoted for its shell.
std::string Q(const std::string& path) { return ToolPath(path); }

// ---------------------------------------------------------------------------------------
// Output paths.

enum class Output {
    Jpeg, Bmp24, Png24, TiffG4, MultiPageTiff, PdfPage, XpsPage, XpsBilevelPage, XpsFilePage, XpsFileBilevelPage,
    Png32, Bmp32
};

// Where the file keeps the alpha, how the reader gives the colour beside it.
enum class KeptAlpha { None, Straight, Premultiplied };

struct OutputCase {
    const char* name;
    Output output;
    int tolerance;   // per channel, levels
    bool bilevel;    // the file holds black and white only
    KeptAlpha alpha; // the file keeps the alpha: checked as alpha, and the image shown on white
};

const OutputCase kOutputs[] = {
    {"jpeg", Output::Jpeg, 6, false, KeptAlpha::None},
    {"bmp_24", Output::Bmp24, 1, false, KeptAlpha::None},
    {"png_24", Output::Png24, 1, false, KeptAlpha::None},
    {"tiff_g4", Output::TiffG4, 0, true, KeptAlpha::None},
    // tifftopnm reads through libtiff's RGBA interface, which premultiplies.
    {"multi_page_tiff", Output::MultiPageTiff, 1, false, KeptAlpha::Premultiplied},
    {"pdf_page", Output::PdfPage, 6, false, KeptAlpha::None},
    {"xps_page", Output::XpsPage, 1, false, KeptAlpha::None},
    {"xps_bilevel_page", Output::XpsBilevelPage, 0, true, KeptAlpha::None},
    {"xps_file_page", Output::XpsFilePage, 1, false, KeptAlpha::None},  // BMP files only
    {"xps_file_bilevel_page", Output::XpsFileBilevelPage, 0, true, KeptAlpha::None},  // BMP files only
    {"png_32", Output::Png32, 1, false, KeptAlpha::Straight},
    {"bmp_32", Output::Bmp32, 1, false, KeptAlpha::Straight},
};

struct Case {
    KindCase kind;
    OutputCase output;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const KindCase& k : kKinds)
        for (const OutputCase& o : kOutputs) {
            // The XPS path of a file list prints BMP files alone.
            const bool bmp = k.kind == Kind::BmpV4 || k.kind == Kind::BmpV5;
            const bool fileList = o.output == Output::XpsFilePage || o.output == Output::XpsFileBilevelPage;
            if (!fileList || bmp) cases.push_back({k, o});
        }
    return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.kind.name << "/" << c.output.name; }

// A file list naming the source `count` times (1 or 2).
struct SourceList {
    SourceList(const std::string& folderPath, const std::string& source, int count)
        : folder(Wide(folderPath)), name(Wide(source)), names{name.c_str(), name.c_str()},
          list{folder.c_str(), count, 0, names} {}
    SourceList(const SourceList&) = delete;
    SourceList& operator=(const SourceList&) = delete;
    WideString folder;
    WideString name;
    const WCHAR* names[2];
    ImageFileList list;
};

class TransparencyTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        object_ = CreateImgFcnvClass();
        ASSERT_NE(object_, nullptr) << "the toolkit and writer modules are not in the program's folder";
    }
    void TearDown() override {
        if (object_ != nullptr) object_->Release();
    }

    // The DIB a host hands in: the file's own packed DIB for the BMP kinds (their version 4
    // and 5 headers), else what the library delivers for the file at its own depth.
    std::vector<std::uint8_t> HostDib(const Case& c, const std::string& source) {
        if (c.kind.kind == Kind::BmpV4 || c.kind.kind == Kind::BmpV5) return VersionedDib(c.kind.kind);
        return Load(source, 0);
    }

    std::vector<std::uint8_t> Load(const std::string& source, std::uint16_t bits) {
        object_->SetLoadBitsPerPixel(bits);
        std::vector<std::uint8_t> buffer(1 << 16);
        const FcnvResult loaded =
            object_->LoadImageFile(dir_.wide(source).c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        EXPECT_EQ(loaded, FCNV_OK) << "loading " << source;
        return loaded == FCNV_OK ? buffer : std::vector<std::uint8_t>{};
    }

    FcnvResult SaveDib(const std::vector<std::uint8_t>& dib, bool bilevel, const std::string& name, ImgFileType type,
                       std::int32_t option) {
        return object_->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), bilevel,
                                      dir_.wide(name).c_str(), type, option);
    }

    // Writes the output of the case and reads it back through an outside reader; `alpha`
    // receives the alpha where the file keeps it.
    Raster Produce(const Case& c, const std::string& source, Raster* alpha) {
        const std::string ppm = dir_.path("out.ppm");
        const std::string alphaFile = dir_.path("alpha.pgm");
        switch (c.output.output) {
        case Output::Jpeg:
            EXPECT_EQ(SaveDib(HostDib(c, source), false, "out.jpg", IMG_FILE_JPEG, 1), FCNV_OK);
            EXPECT_TRUE(Shell("jpegtopnm " + Q(dir_.path("out.jpg")) + " > " + Q(ppm)));
            break;
        case Output::Bmp24:
            EXPECT_EQ(SaveDib(Load(source, 24), false, "out.bmp", IMG_FILE_BMP, 0), FCNV_OK);
            EXPECT_TRUE(Shell("bmptopnm " + Q(dir_.path("out.bmp")) + " > " + Q(ppm)));
            break;
        case Output::Png24:
            EXPECT_EQ(SaveDib(Load(source, 24), false, "out.png", IMG_FILE_PNG, 0), FCNV_OK);
            EXPECT_TRUE(Shell("pngtopnm " + Q(dir_.path("out.png")) + " > " + Q(ppm)));
            break;
        case Output::TiffG4:
            EXPECT_EQ(SaveDib(HostDib(c, source), true, "out.tif", IMG_FILE_TIFF, 1), FCNV_OK);
            EXPECT_TRUE(Shell("tifftopnm " + Q(dir_.path("out.tif")) + " | ppmtoppm > " + Q(ppm)));
            break;
        case Output::MultiPageTiff: {
            // Two pages, the second checked.
            const SourceList twice(dir_.path(), source, 2);
            EXPECT_EQ(object_->SaveMultiImageFile(&twice.list, 2, false, dir_.wide("out.tif").c_str(), IMG_FILE_TIFF, 0,
                                                  nullptr, 0),
                      FCNV_OK);
            EXPECT_TRUE(Shell("tiffcp " + Q(dir_.path("out.tif")) + ",1 " + Q(dir_.path("page2.tif"))));
            EXPECT_TRUE(Shell("tifftopnm -alphaout=" + Q(alphaFile) + " " + Q(dir_.path("page2.tif")) + " > " + Q(ppm)));
            break;
        }
        case Output::PdfPage: {
            const SourceList once(dir_.path(), source, 1);
            EXPECT_EQ(object_->ConvertFilesToPdf(&once.list, 1, false, dir_.wide("out.pdf").c_str(), 1, nullptr, 0), FCNV_OK);
            // Files without a resolution become pages at 200 dpi: one rendered pixel each.
            EXPECT_TRUE(Shell("pdftoppm -r 200 -singlefile " + Q(dir_.path("out.pdf")) + " " + Q(dir_.path("page"))));
            EXPECT_TRUE(Shell("mv " + Q(dir_.path("page.ppm")) + " " + Q(ppm)));
            break;
        }
        case Output::XpsPage:
        case Output::XpsBilevelPage:
            EXPECT_EQ(SaveDib(HostDib(c, source), c.output.bilevel, "out.xps", IMG_FILE_XPS, 0), FCNV_OK);
            EXPECT_TRUE(Shell("mutool draw -q -r 24 -o " + Q(ppm) + " " + Q(dir_.path("out.xps")) + " 1"));
            break;
        case Output::XpsFilePage:
        case Output::XpsFileBilevelPage: {
            const SourceList once(dir_.path(), source, 1);
            EXPECT_EQ(object_->SaveMultiImageFile(&once.list, 1, c.output.bilevel, dir_.wide("out.xps").c_str(),
                                                  IMG_FILE_XPS, 0, nullptr, 0),
                      FCNV_OK);
            EXPECT_TRUE(Shell("mutool draw -q -r 24 -o " + Q(ppm) + " " + Q(dir_.path("out.xps")) + " 1"));
            break;
        }
        case Output::Png32:
            EXPECT_EQ(SaveDib(HostDib(c, source), false, "out.png", IMG_FILE_PNG, 0), FCNV_OK);
            EXPECT_TRUE(Shell("pngtopnm -alpha " + Q(dir_.path("out.png")) + " > " + Q(alphaFile)));
            EXPECT_TRUE(Shell("pngtopnm " + Q(dir_.path("out.png")) + " > " + Q(ppm)));
            break;
        case Output::Bmp32: {
            EXPECT_EQ(SaveDib(HostDib(c, source), false, "out.bmp", IMG_FILE_BMP, 0), FCNV_OK);
            const std::string rgba = dir_.path("out.rgba");
            EXPECT_TRUE(Shell("stream -map rgba -storage-type char " + Q(dir_.path("out.bmp")) + " " + Q(rgba)));
            return ReadRgba(rgba, alpha);
        }
        }
        if (c.output.alpha != KeptAlpha::None) *alpha = ReadPnm(alphaFile);
        return ReadPnm(ppm);
    }

    IImgFcnv* object_ = nullptr;
    TempDir dir_;
};

TEST_P(TransparencyTest, TransparentIsWhiteOpaqueKeptHalfBlended) {
    const Case c = GetParam();
    const std::string source = c.kind.file;
    ASSERT_TRUE(WriteSource(dir_.path(source), c.kind.kind));
    Raster alpha;
    const Raster out = Produce(c, source, &alpha);
    ASSERT_GT(out.width, 0) << "the outside reader could not read the output";
    if (c.output.alpha != KeptAlpha::None) {
        ASSERT_EQ(alpha.width, out.width);
        ASSERT_EQ(alpha.height, out.height);
    }
    // The output may be the image scaled (a page): each block is sampled at its centre.
    const std::vector<Rgba> blocks = BlocksOf(c.kind.kind);
    const int y = std::min(out.height - 1, out.width * kHeight / kWidth / 2);
    for (int block = 0; block < 3; ++block) {
        const Rgba in = blocks[static_cast<std::size_t>(block)];
        const int x = out.width * (2 * block + 1) / 6;
        SCOPED_TRACE("block " + std::to_string(block));
        const int want[3] = {Blend(in.r, in.a), Blend(in.g, in.a), Blend(in.b, in.a)};
        if (c.output.alpha != KeptAlpha::None) {
            const int a = alpha.At(x, y, 0);
            EXPECT_EQ(a, in.a);
            for (int ch = 0; ch < 3; ++ch) {
                const int shown = c.output.alpha == KeptAlpha::Straight ? Blend(Sample(out, x, y, ch), a)
                                                                        : Sample(out, x, y, ch) + 255 - a;
                EXPECT_NEAR(shown, want[ch], c.output.tolerance) << "channel " << ch;
            }
            continue;
        }
        if (c.output.bilevel) {
            // The half-transparent blend lies between; only white and a dark opaque
            // colour are certain.
            if (block == 2) continue;
            const int expected = block == 0 ? 255 : 0;
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Sample(out, x, y, ch), expected) << "channel " << ch;
            continue;
        }
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(Sample(out, x, y, ch), want[ch], c.output.tolerance) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(AlphaKindsByOutput, TransparencyTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.kind.name) + "_" + info.param.output.name;
                         });

// A host's 32-bit DIB whose fourth bytes are all zero is opaque: nothing turns white, and a
// PNG saved from it is opaque.
TEST(HostDibWithoutAlpha, ZeroFourthBytesMeanAnOpaqueImage) {
    IImgFcnv* object = CreateImgFcnvClass();
    ASSERT_NE(object, nullptr);
    TempDir dir;
    std::vector<std::uint8_t> dib;
    Put32(dib, 40);
    Put32(dib, kWidth);
    Put32(dib, kHeight);
    Put16(dib, 1);
    Put16(dib, 32);
    for (int i = 0; i < 6; ++i) Put32(dib, 0);
    for (int i = 0; i < kWidth * kHeight; ++i) dib.insert(dib.end(), {40, 30, 200, 0});
    EXPECT_EQ(object->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), false,
                                    dir.wide("opaque.png").c_str(), IMG_FILE_PNG, 0),
              FCNV_OK);
    object->Release();
    ASSERT_TRUE(Shell("pngtopnm " + Q(dir.path("opaque.png")) + " > " + Q(dir.path("c.ppm"))));
    ASSERT_TRUE(Shell("pngtopnm -alpha " + Q(dir.path("opaque.png")) + " > " + Q(dir.path("a.pgm"))));
    const Raster colour = ReadPnm(dir.path("c.ppm"));
    const Raster alpha = ReadPnm(dir.path("a.pgm"));
    ASSERT_EQ(colour.width, kWidth);
    ASSERT_EQ(alpha.width, kWidth);
    EXPECT_EQ(alpha.At(5, 5, 0), 255);
    EXPECT_EQ(colour.At(5, 5, 0), 200);
    EXPECT_EQ(colour.At(5, 5, 1), 30);
    EXPECT_EQ(colour.At(5, 5, 2), 40);
}

// A wholly transparent image saved as a 32-bit BMP stays transparent: its alpha, all zero,
// must be declared in the header, not left to a reader's guess at a 40-byte header's fourth
// bytes. Read back by the library at 24 bits it is white; ImageMagick reads the alpha.
TEST(FullyTransparentImage, SavedAsBmpAt32BitsReadsBackTransparent) {
    IImgFcnv* object = CreateImgFcnvClass();
    ASSERT_NE(object, nullptr);
    TempDir dir;
    std::vector<std::uint8_t> dib = VersionedDib(Kind::BmpV4);
    std::fill(dib.begin() + 108, dib.end(), std::uint8_t{0});
    EXPECT_EQ(object->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), false,
                                    dir.wide("clear.bmp").c_str(), IMG_FILE_BMP, 0),
              FCNV_OK);
    object->SetLoadBitsPerPixel(24);
    std::vector<std::uint8_t> loaded(1 << 16);
    const FcnvResult load = object->LoadImageFile(dir.wide("clear.bmp").c_str(), loaded.data(),
                                                  static_cast<std::uint32_t>(loaded.size()));
    object->Release();
    ASSERT_EQ(load, FCNV_OK);
    const Pixels back = DibPixels(loaded.data(), loaded.size());
    ASSERT_EQ(back.width, kWidth);
    ASSERT_EQ(back.rgb.size(), static_cast<std::size_t>(kWidth) * kHeight);
    EXPECT_EQ(std::count(back.rgb.begin(), back.rgb.end(), 0xFFFFFFu), kWidth * kHeight);
    ASSERT_TRUE(Shell("stream -map rgba -storage-type char " + Q(dir.path("clear.bmp")) + " " + Q(dir.path("c.rgba"))));
    Raster alpha;
    ASSERT_GT(ReadRgba(dir.path("c.rgba"), &alpha).width, 0);
    EXPECT_EQ(std::count(alpha.samples.begin(), alpha.samples.end(), 0), kWidth * kHeight);
}

}  // namespace
