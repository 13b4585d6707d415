/*
 * Encodes a rectangle of a bitmap as a PNG and streams it to a ByteSink. PlanFor picks the PNG
 * format that keeps the bitmap's own depth, then EncodeRows cuts the rectangle out row by row and
 * hands the rows to libpng, which calls back into WriteData. A sink failure travels through
 * png_error and ErrorHandler to the setjmp in EncodeRows. EncodePng owns the libpng structures and
 * frees them on either outcome.
 */
#include "xps_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace winapi {
namespace {

struct WriteContext {
    ByteSink* sink;
    bool failed;
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
    if (!context->sink->Write(data, length)) {
        context->failed = true;
        // Does not return: control jumps back to EncodeRows, and so no local with a destructor may
        // live here.
        png_error(png, "write");
    }
}

// Must be passed although it does nothing: given null, libpng would install its own flush, which
// treats the io pointer as a FILE.
void FlushData(png_structp) {}

// libpng reports through these; a failed call ends in the longjmp of EncodeRows.
void ErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningHandler(png_structp, png_const_charp) {}

bool IsBlack(const RGBQUAD& c) { return c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0; }
bool IsWhite(const RGBQUAD& c) {
    return c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255;
}

enum class Layout { Gray1, Gray1Inverted, Palette, Rgb, Rgbx };

// The defaults describe 24 and 32 bit bitmaps, so PlanFor changes just the layout for those.
struct Plan {
    Layout layout = Layout::Rgb;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
};

Plan PlanFor(const BitmapObject& bitmap) {
    Plan plan;
    if (bitmap.bitsPerPixel >= 24) {
        plan.layout = bitmap.bitsPerPixel == 24 ? Layout::Rgb : Layout::Rgbx;
        return plan;
    }
    plan.bitDepth = bitmap.bitsPerPixel;
    if (bitmap.bitsPerPixel == 1 && bitmap.palette.size() == 2) {
        // Two-colour bitmaps in pure black and white go out as greyscale, which needs no palette.
        // Any other pair of colours falls through to the palette below.
        if (IsBlack(bitmap.palette[0]) && IsWhite(bitmap.palette[1])) {
            plan.layout = Layout::Gray1;
            plan.colourType = PNG_COLOR_TYPE_GRAY;
            return plan;
        }
        if (IsWhite(bitmap.palette[0]) && IsBlack(bitmap.palette[1])) {
            plan.layout = Layout::Gray1Inverted;
            plan.colourType = PNG_COLOR_TYPE_GRAY;
            return plan;
        }
    }
    plan.layout = Layout::Palette;
    plan.colourType = PNG_COLOR_TYPE_PALETTE;
    // Every index a pixel can hold gets an entry; those the bitmap lacks are black.
    plan.palette.assign(std::size_t{1} << bitmap.bitsPerPixel, png_color{0, 0, 0});
    // Bounded by both sizes: at 4 bits there are 16 entries, so a bitmap with 2 colours leaves 14
    // black, and colours past the sixteenth are ignored.
    for (std::size_t i = 0; i < bitmap.palette.size() && i < plan.palette.size(); ++i) {
        plan.palette[i] = png_color{bitmap.palette[i].rgbRed, bitmap.palette[i].rgbGreen,
                                    bitmap.palette[i].rgbBlue};
    }
    return plan;
}

// Copies pixels [x, x + width) of a row of `bpp` bits into the start of `out`.
void ExtractRow(const std::uint8_t* row, int bpp, std::int32_t x, std::int32_t width,
                std::uint8_t* out) {
    if (bpp >= 8) {
        const std::size_t bytes = static_cast<std::size_t>(bpp / 8);
        const std::uint8_t* first = row + static_cast<std::size_t>(x) * bytes;
        std::copy(first, first + static_cast<std::size_t>(width) * bytes, out);
        return;
    }
    const std::size_t firstBit = static_cast<std::size_t>(x) * bpp;
    if (firstBit % 8 == 0) {
        // Whole bytes: the usual case of a rectangle starting at the left edge.
        const std::uint8_t* first = row + firstBit / 8;
        // The length is rounded up to whole bytes, so the last one may carry pixels beyond the
        // width.
        std::copy(first, first + (static_cast<std::size_t>(width) * bpp + 7) / 8, out);
        return;
    }
    const std::size_t perByte = static_cast<std::size_t>(8 / bpp);
    const unsigned mask = (1u << bpp) - 1u;
    const std::size_t outBytes = (static_cast<std::size_t>(width) * bpp + 7) / 8;
    // The pixels are ORed in below and the buffer is reused for each row, so old bits must go
    // first.
    std::fill(out, out + outBytes, std::uint8_t{0});
    for (std::int32_t i = 0; i < width; ++i) {
        const std::size_t s = static_cast<std::size_t>(x + i);
        // The leftmost pixel sits in the highest bits. At 1 bit with x = 3, the first pixel is
        // read with a shift of 4 and written with a shift of 7. At 4 bits with x = 1, it moves
        // from the low half of a byte to the high half.
        const unsigned shiftIn = static_cast<unsigned>((perByte - 1 - s % perByte) * bpp);
        const unsigned value = (row[s / perByte] >> shiftIn) & mask;
        const std::size_t d = static_cast<std::size_t>(i);
        const unsigned shiftOut = static_cast<unsigned>((perByte - 1 - d % perByte) * bpp);
        out[d / perByte] = static_cast<std::uint8_t>(out[d / perByte] | (value << shiftOut));
    }
}

// Everything libpng touches between setjmp and a possible longjmp is plain data prepared
// by the caller, so no destructor is skipped.
bool EncodeRows(png_structp png, png_infop info, const BitmapObject& bitmap,
                const PixelRect& source, const Plan& plan, std::uint8_t* rowBuffer) {
    // A libpng error in any call below comes back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(source.width),
                 static_cast<png_uint_32>(source.height), plan.bitDepth, plan.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (plan.layout == Layout::Palette) {
        png_set_PLTE(png, info, plan.palette.data(), static_cast<int>(plan.palette.size()));
    }
    // Paletted and sub-byte images compress best unfiltered (the PNG recommendation).
    if (plan.colourType != PNG_COLOR_TYPE_RGB) png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // The bitmap stores blue first and PNG wants red first. These transforms change the rows, not
    // the header, which is already written as three-channel RGB.
    if (plan.layout == Layout::Rgb || plan.layout == Layout::Rgbx) png_set_bgr(png);
    // When writing, this drops the fourth byte of each 32-bit pixel.
    if (plan.layout == Layout::Rgbx) png_set_filler(png, 0, PNG_FILLER_AFTER);
    // Grey 0 is black in PNG, while index 0 is white in this bitmap, so the bits are flipped.
    if (plan.layout == Layout::Gray1Inverted) png_set_invert_mono(png);
    for (std::int32_t y = 0; y < source.height; ++y) {
        const std::uint8_t* row = bitmap.RowFromTop(source.y + y);
        ExtractRow(row, bitmap.bitsPerPixel, source.x, source.width, rowBuffer);
        png_write_row(png, rowBuffer);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool EncodePng(const BitmapObject& bitmap, const PixelRect& source, ByteSink& sink) {
    // What may throw is made before libpng's structures, which nothing after may leave behind.
    const Plan plan = PlanFor(bitmap);
    const std::size_t bytesPerPixel = bitmap.bitsPerPixel >= 8 ? bitmap.bitsPerPixel / 8 : 1;
    // Below 8 bits, one byte per pixel is more than the packed row takes.
    std::vector<std::uint8_t> rowBuffer(static_cast<std::size_t>(source.width) * bytesPerPixel + 8);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorHandler, WarningHandler);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng keeps a pointer to this local, so it must outlive the png structure.
    WriteContext context{&sink, false};
    png_set_write_fn(png, &context, WriteData, FlushData);
    const bool ok = EncodeRows(png, info, bitmap, source, plan, rowBuffer.data());
    // Runs after an error as well, since EncodeRows returns false instead of jumping past this
    // function.
    png_destroy_write_struct(&png, &info);
    return ok && !context.failed;
}

}  // namespace winapi
