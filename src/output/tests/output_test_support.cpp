/*
 * Builds synthetic DIBs, decodes image files and measures how far two pictures differ. Each reader
 * (the DIB parser, libpng, libjpeg, libtiff, ImageMagick and the conversion object's own loader)
 * ends in the same Pixels form, so results from any two can be compared channel by channel.
 * MakeDib supplies the input and DibPixels turns it into the expected picture. A decoder reports
 * failure as an empty Pixels, so callers check width and height before they trust a comparison.
 * ProgressWindow stands apart: it owns a window whose queue holds posted notices until Drain
 * empties it.
 */
#include "output_test_support.h"

#include <dirent.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "outside_shell.h"

namespace output_test {

// Each byte becomes one wide character with no decoding, so this suits ASCII paths only; a UTF-8
// sequence would come out as several wrong characters.
WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

bool Exists(const std::string& path) {
    struct stat st;
    // Folders count as existing too, and any stat failure, not just a missing entry, reads as
    // absent.
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    // Subfolders are listed as well as files. A folder that cannot be opened throws, because no
    // error_code is passed.
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so tests that compare with a fixed list depend on
    // this sort. It goes by character code: "SCAN" comes before "scan".
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// memcpy lets `at` be any offset, aligned or not. Bytes go in host order, which is the DIB's order
// on a little-endian machine. The caller must leave room for the whole value.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint16_t Get16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF); }

}  // namespace

// The number-of-colours field at offset 32 stays 0, which means a full palette for the depth;
// DibPixels relies on the same convention. Height must be positive, since it also sizes the
// buffer.
std::vector<std::uint8_t> MakeDib(std::int32_t width, std::int32_t height, int bits, int seed) {
    const std::uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    // Rows are rounded up to 4 bytes. For 37 pixels of 24 bits: 888 bits, (888 + 31) / 32 = 28
    // words, so 112 bytes, of which 111 carry pixels.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t offset = 40 + 4 * colours;
    std::vector<std::uint8_t> dib(offset + stride * height, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, static_cast<std::uint32_t>(width));
    Put32(dib, 8, static_cast<std::uint32_t>(height));
    Put16(dib, 12, 1);
    Put16(dib, 14, static_cast<std::uint16_t>(bits));
    Put32(dib, 20, static_cast<std::uint32_t>(stride * height));
    Put32(dib, 24, 11811);  // 300 dpi
    Put32(dib, 28, 11811);
    for (std::uint32_t i = 0; i < colours; ++i) {
        // With two colours the entries are 0 and 255, so index 1 is white; with 256 each entry is
        // its own index, so a pixel byte is directly its gray level.
        const std::uint8_t level = static_cast<std::uint8_t>(colours == 2 ? i * 255 : i);
        dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = level;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = &dib[offset + stride * (height - 1 - y)];  // y counts from the top
        for (std::int32_t x = 0; x < width; ++x) {
            if (bits == 24) {
                // Blue rises with x, green with y, and red falls along both. For seeds 0 to 2 the
                // values stay within a byte: blue reaches at most 40 + 149 + 40 = 229 at seed 2.
                row[3 * x + 0] = static_cast<std::uint8_t>(40 + x * 150 / std::max(1, width) + seed * 20);
                row[3 * x + 1] = static_cast<std::uint8_t>(30 + y * 180 / std::max(1, height));
                row[3 * x + 2] = static_cast<std::uint8_t>(200 - (x + y) * 120 / std::max(1, width + height) - seed * 15);
            } else if (bits == 8) {
                // The remainder keeps levels between 20 and 239.
                row[x] = static_cast<std::uint8_t>(20 + (x * 3 + y * 2 + seed * 40) % 220);
            } else if (bits == 1) {
                // A checkerboard with cells 3 + seed pixels wide and 4 high. Only white pixels set
                // a bit, because the buffer starts at zero and index 0 is black.
                const bool black = ((x / (3 + seed)) + (y / 4)) % 2 == 0;
                if (!black) row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return dib;
}

Pixels DibPixels(const std::uint8_t* dib, std::size_t size) {
    Pixels p;
    // The header fields read below reach up to byte 35, so a shorter buffer must stop here.
    if (size < 40) return p;
    const std::uint32_t headerSize = Get32(dib);
    const std::int32_t width = static_cast<std::int32_t>(Get32(dib + 4));
    const std::int32_t rawHeight = static_cast<std::int32_t>(Get32(dib + 8));
    const int bits = Get16(dib + 14);
    std::uint32_t colours = Get32(dib + 32);
    // Zero means the full table: 256 entries for 8 bits, 2 for 1 bit. The pixel offset depends on
    // this, as the rows start right after the table.
    if (colours == 0 && bits <= 8) colours = 1u << bits;
    const std::uint8_t* palette = dib + headerSize;
    const std::uint8_t* pixels = palette + 4 * colours;
    const bool topDown = rawHeight < 0;
    // A negative height marks rows stored top first. The sign is dropped here and kept in topDown,
    // which picks the row order below.
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    // A cut-off DIB gives an empty result. Spare bytes after the rows are accepted, which
    // LoadWithLibrary needs because it passes its whole oversized buffer.
    if (static_cast<std::size_t>(pixels - dib) + stride * height > size) return p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + stride * (topDown ? y : height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t index = 0;
            switch (bits) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
                case 4: index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF; break;
                case 8: index = row[x]; break;
                // Channels are stored blue first. The `continue` moves on to the next pixel, past
                // the palette lookup that only indexed depths need.
                case 24: p.rgb.push_back(Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x])); continue;
                case 32: p.rgb.push_back(Rgb(row[4 * x + 2], row[4 * x + 1], row[4 * x])); continue;
                default: return Pixels{};
            }
            const std::uint8_t* entry = palette + 4 * index;
            p.rgb.push_back(Rgb(entry[2], entry[1], entry[0]));
        }
    }
    return p;
}

Pixels DecodePng(const std::string& path) {
    Pixels p;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return p;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        unsigned char header[25] = {};
        // Byte 24 is the bit depth in the IHDR chunk: 8 bytes of signature, 8 of chunk length and
        // type, then 4 each for width and height. It counts bits per sample, so an RGB file with
        // 8-bit samples reports 8.
        if (std::fread(header, 1, sizeof header, file) == sizeof header) p.bits = header[24];
        std::fclose(file);
    }
    // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it. libpng
    // then converts gray, palette and 1-bit files to three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr) == 0) return Pixels{};
    p.width = static_cast<std::int32_t>(image.width);
    p.height = static_cast<std::int32_t>(image.height);
    for (std::size_t i = 0; i + 2 < buffer.size(); i += 3) p.rgb.push_back(Rgb(buffer[i], buffer[i + 1], buffer[i + 2]));
    return p;
}

namespace {

struct JpegError {
    // Must stay the first member: JpegFail gets a pointer to the manager and casts it to the
    // enclosing struct to reach `jump`.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default handler ends the process, which would
// take the whole test run down.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

}  // namespace

Pixels DecodeJpeg(const std::string& path) {
    Pixels p;
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 4) return p;
    jpeg_decompress_struct info;
    JpegError error;
    // jpeg_std_error fills in every handler, so the two replacements come after it. The manager
    // must be in place before jpeg_create_decompress, which already reports errors through it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegQuiet;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return Pixels{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Taken from the file's header, not the output: a gray JPEG has one component and reports 8
    // bits although its rows are expanded to RGB.
    const int components = info.num_components;
    // jpeg_read_header chooses a default output colour space and jpeg_start_decompress fixes it,
    // so the override only works between the two.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(info.output_width) * 3);
    Pixels out;
    out.width = static_cast<std::int32_t>(info.output_width);
    out.height = static_cast<std::int32_t>(info.output_height);
    out.bits = components * 8;
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (std::size_t x = 0; x < info.output_width; ++x) out.rgb.push_back(Rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

namespace {

struct TiffFile {
    explicit TiffFile(const std::string& path) {
        // libtiff's handlers are global to the process, so its messages stay off after this object
        // is gone.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        tif = TIFFOpen(path.c_str(), "r");
    }
    ~TiffFile() {
        if (tif != nullptr) TIFFClose(tif);
    }
    // Owned by this struct; null when the file could not be opened, which each user checks first.
    TIFF* tif;
};

}  // namespace

Pixels DecodeTiff(const std::string& path, int directory) {
    Pixels p;
    TiffFile file(path);
    if (file.tif == nullptr || TIFFSetDirectory(file.tif, static_cast<tdir_t>(directory)) == 0) return p;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1;
    TIFFGetField(file.tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file.tif, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted getter supplies libtiff's value of 1 when a file leaves the tag out, as 1-bit
    // files may.
    TIFFGetFieldDefaulted(file.tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(file.tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    // ORIENTATION_TOPLEFT puts the top row first, as Pixels expects. The final 0 tells libtiff to
    // carry on after a read error instead of stopping.
    if (TIFFReadRGBAImageOriented(file.tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 0) return p;
    p.width = static_cast<std::int32_t>(width);
    p.height = static_cast<std::int32_t>(height);
    p.bits = bits * samples;
    for (std::uint32_t v : raster) p.rgb.push_back(Rgb(TIFFGetR(v), TIFFGetG(v), TIFFGetB(v)));
    return p;
}

int TiffDirectoryCount(const std::string& path) {
    TiffFile file(path);
    return file.tif == nullptr ? 0 : TIFFNumberOfDirectories(file.tif);
}

int TiffCompression(const std::string& path, int directory) {
    TiffFile file(path);
    // -1 cannot be mistaken for a compression code, which is an unsigned 16-bit value.
    if (file.tif == nullptr || TIFFSetDirectory(file.tif, static_cast<tdir_t>(directory)) == 0) return -1;
    std::uint16_t compression = 0;
    TIFFGetFieldDefaulted(file.tif, TIFFTAG_COMPRESSION, &compression);
    return compression;
}

bool HaveTool(const char* name) { return zqsupport::HaveNativeTool(name); }

std::string RunCommand(const std::string& command) {
    const zqsupport::ShellResult run = zqsupport::RunShell(command + " 2>/dev/null");
    // A non-zero exit discards whatever was printed, so partial output is never used. A command
    // that succeeds without printing gives the same empty string.
    return run.status == 0 ? run.output : std::string();
}

std::string ToolPath(const std::string& path) { return zqsupport::ShellQuotePath(path); }

Pixels DecodeWithImageMagick(const std::string& path) {
    Pixels p;
    if (!HaveTool("convert") || !HaveTool("identify")) return p;
    // The "[0]" selects the first image of a file and has to be inside the quotes, or the shell
    // could take it for a pattern.
    const std::string firstPage = zqsupport::ShellQuote(zqsupport::NativePath(path) + "[0]");
    const std::string size = RunCommand("identify -format '%w %h' " + firstPage);
    int width = 0, height = 0;
    if (std::sscanf(size.c_str(), "%d %d", &width, &height) != 2) return p;
    const std::string raw = RunCommand("convert " + firstPage + " -depth 8 rgb:-");
    // Raw RGB carries no dimensions, so its length is checked against identify's answer: 37 x 23
    // pixels must give 2553 bytes. `bits` stays 0 for this reader.
    if (raw.size() != static_cast<std::size_t>(width) * height * 3) return p;
    p.width = width;
    p.height = height;
    for (std::size_t i = 0; i < raw.size(); i += 3) {
        p.rgb.push_back(Rgb(static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(raw[i + 1]),
                            static_cast<unsigned char>(raw[i + 2])));
    }
    return p;
}

int MaxChannelDifference(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
    int worst = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        // Shifts 0, 8 and 16 pick blue, green and red. Two empty pictures give 0, so callers must
        // first make sure that something was decoded.
        for (int shift = 0; shift <= 16; shift += 8) {
            const int d = std::abs(static_cast<int>((a.rgb[i] >> shift) & 0xFF) - static_cast<int>((b.rgb[i] >> shift) & 0xFF));
            worst = std::max(worst, d);
        }
    }
    return worst;
}

double MeanChannelDifference(const Pixels& a, const Pixels& b) {
    // Unlike MaxChannelDifference, empty pictures give -1 here, which avoids dividing by zero. As
    // -1 is below any tolerance, sizes have to be asserted before an upper-limit check.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) return -1;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        for (int shift = 0; shift <= 16; shift += 8) {
            sum += std::abs(static_cast<int>((a.rgb[i] >> shift) & 0xFF) - static_cast<int>((b.rgb[i] >> shift) & 0xFF));
        }
    }
    return sum / (3.0 * static_cast<double>(a.rgb.size()));
}

bool IsBlackAndWhite(const Pixels& p) {
    // all_of is true for an empty range, so a failed decode would otherwise pass as black and
    // white.
    if (p.rgb.empty()) return false;
    return std::all_of(p.rgb.begin(), p.rgb.end(), [](std::uint32_t v) { return v == 0 || v == 0xFFFFFF; });
}

ProgressWindow::ProgressWindow()
    : window_(CreateWindowExW(0, WIDE("STATIC"), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}

ProgressWindow::~ProgressWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

std::vector<std::int32_t> ProgressWindow::Drain(std::uint32_t message) {
    std::vector<std::int32_t> percentages;
    MSG msg;
    // Every message queued for the window is removed, but only those with the wanted number and a
    // zero wParam are kept; the rest are dropped. Windows delivers a window's messages to the
    // thread that created it, so call this there.
    while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
        if (msg.message == message && msg.wParam == 0) percentages.push_back(static_cast<std::int32_t>(msg.lParam));
    }
    return percentages;
}

Pixels LoadWithLibrary(IImgFcnv* object, const WideString& path, int page) {
    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    if (object->GetImageInfoEx(path.c_str(), &width, &height, &bits, &pages, page) != 0) return Pixels{};
    // Four bytes per pixel cover rows of up to 32 bits with their padding, and 4096 leaves room
    // for the header and a 1024-byte palette. A 37 x 23 image gets 3404 + 4096 = 7500 bytes.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(width) * height * 4 + 4096);
    const auto size = static_cast<std::uint32_t>(buffer.size());
    FcnvResult loaded;
    if (page == 1) {
        loaded = object->LoadImageFile(path.c_str(), buffer.data(), size);
    } else {
        // Later pages need the open, load, close sequence. The close runs whether or not the two
        // steps before it succeeded, so the object is not left with this file open.
        loaded = object->OpenPageFile(path.c_str(), buffer.data(), size);
        if (loaded == 0) loaded = object->LoadPage(page, buffer.data(), size);
        object->ClosePageFile();
    }
    if (loaded != 0) return Pixels{};
    return DibPixels(buffer.data(), buffer.size());
}

}  // namespace output_test
