// Helpers of the toolkit tests.
#include "support/toolkit_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "kernel/dib_block.h"
#include "kernel/kernel_api.h"
#include "outside_shell.h"

namespace ltkit_test {

// Builds repeatable synthetic images and reduces both them and kernel bitmap records to plain
// colour lists that tests can compare. A TestImage from MakeImage keeps its rows top-down;
// PackedDib writes it as a bottom-up DIB, and FillRecord hands that DIB to the kernel. Both
// Colours overloads end in ColoursOf, so an image and the record filled from it give lists in the
// same pixel order, ready for an equality check or MaxChannelDifference.
TempDir::TempDir() : ScratchFolder("ltkit_test") {
    if (!Made()) throw std::runtime_error("mkdtemp");
}

// Each byte becomes one UTF-16 unit, which is right for ASCII only; a multi-byte UTF-8 character
// would be split.
WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

TestImage MakeImage(std::int32_t width, std::int32_t height, int bits, bool gray) {
    TestImage im;
    im.width = width;
    im.height = height;
    im.bits = bits;
    im.stride = ltkit::StrideOf(width, bits);
    im.rows.assign(im.stride * height, 0);
    // The seed depends only on size and depth, so equal arguments repeat the same image: 10 x 4 at
    // 8 bits seeds with 1310 + 28 + 8 = 1346.
    std::mt19937 rng(static_cast<unsigned>(width * 131 + height * 7 + bits));
    if (bits <= 8) {
        const int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            if (gray) {
                // Spreads the grays evenly from 0 to 255: 4 bits give steps of 17, 1 bit gives
                // just 0 and 255.
                const auto v = static_cast<BYTE>(i * 255 / (n - 1));
                im.palette.push_back(RGBQUAD{v, v, v, 0});
            } else {
                // Braces evaluate left to right, so the three draws reach blue, green and red in a
                // fixed order.
                im.palette.push_back(RGBQUAD{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 0});
            }
        }
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                ltkit::SetIndex(&im.rows[y * im.stride], x, bits, static_cast<unsigned>(rng()) % n);
        return im;
    }
    const int bytes = bits / 8;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &im.rows[y * im.stride + x * bytes];
            // The last column reaches exactly 255; a width of 1 divides by 1 instead of by zero.
            const auto r = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            const auto g = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            const auto b = static_cast<std::uint8_t>((x + y) * 127 / (width + height));
            p[0] = gray ? r : b;
            p[1] = gray ? r : g;
            p[2] = r;
            // Alpha varies between 56 and 255, so no pixel is fully transparent: x = 10, y = 5
            // gives 255 - 35 = 220.
            if (bytes == 4) p[3] = static_cast<std::uint8_t>(255 - (x * 3 + y) % 200);
        }
    return im;
}

std::vector<std::uint8_t> PackedDib(const TestImage& im) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = im.width;
    // A positive height declares the rows bottom-up, which the copy loop below must match.
    h.biHeight = im.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(im.bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(im.stride * im.height);
    h.biClrUsed = static_cast<DWORD>(im.palette.size());
    std::vector<std::uint8_t> out(sizeof h + im.palette.size() * 4 + im.rows.size());
    std::memcpy(out.data(), &h, sizeof h);
    // Deep images have no palette, and memcpy must not be given the null pointer an empty vector
    // may return.
    if (!im.palette.empty()) std::memcpy(out.data() + sizeof h, im.palette.data(), im.palette.size() * 4);
    std::uint8_t* bits = out.data() + sizeof h + im.palette.size() * 4;
    // Flips the rows: with height 3, row 0 lands two strides in and row 2 at the start.
    for (std::int32_t y = 0; y < im.height; ++y)
        std::memcpy(bits + (im.height - 1 - y) * im.stride, &im.rows[y * im.stride], im.stride);
    return out;
}

int FillRecord(BitmapRecord* bitmap, const TestImage& image) {
    // The pixel pointer passed below repeats PackedDib's layout, so header and palette sizes must
    // change in both places together.
    const std::vector<std::uint8_t> dib = PackedDib(image);
    return ltkit::ConvertFromDib(bitmap, sizeof(BitmapRecord), reinterpret_cast<const BITMAPINFO*>(dib.data()),
                                 dib.data() + sizeof(BITMAPINFOHEADER) + image.palette.size() * 4);
}

namespace {

std::vector<std::uint32_t> ColoursOf(const ltkit::ImageRef& v, bool withAlpha) {
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(v.width) * v.height);
    for (std::int32_t y = 0; y < v.height; ++y) {
        const std::uint8_t* row = v.Row(y);
        for (std::int32_t x = 0; x < v.width; ++x) {
            std::uint32_t c;
            if (v.bitsPerPixel <= 8) {
                const unsigned i = ltkit::IndexAt(row, x, v.bitsPerPixel);
                // An index beyond the palette counts as black instead of reading past its end.
                const RGBQUAD q = static_cast<int>(i) < v.paletteSize ? v.palette[i] : RGBQUAD{0, 0, 0, 0};
                c = (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue | (withAlpha ? 0xFF000000u : 0u);
            } else {
                const std::uint8_t* p = row + x * (v.bitsPerPixel / 8);
                // Pixels are stored blue, green, red: bytes 10 20 30 (hex) become 0x302010.
                c = (p[2] << 16) | (p[1] << 8) | p[0];
                if (withAlpha) c |= (v.bitsPerPixel == 32 ? static_cast<std::uint32_t>(p[3]) : 0xFFu) << 24;
            }
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint32_t> Colours(const BitmapRecord& bitmap, bool withAlpha) {
    ltkit::LockedDib dib(bitmap.dib);
    // A record whose DIB cannot be locked gives an empty list, which differs from the colours of
    // any real image.
    if (!dib.ok()) return {};
    return ColoursOf(dib.view(), withAlpha);
}

std::vector<std::uint32_t> Colours(const TestImage& im, bool withAlpha) {
    ltkit::ImageRef v;
    v.width = im.width;
    v.height = im.height;
    v.bitsPerPixel = im.bits;
    // The view borrows the palette and rows of `im`, which outlives the call.
    v.palette = im.palette.data();
    v.paletteSize = static_cast<int>(im.palette.size());
    v.top = im.rows.data();
    v.stride = static_cast<std::ptrdiff_t>(im.stride);
    return ColoursOf(v, withAlpha);
}

int MaxChannelDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    // Lists of different length return a value far above 255, so no sensible tolerance accepts
    // them.
    if (a.size() != b.size()) return 1 << 20;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            // Compares all four bytes, alpha included; the casts to int let the difference go
            // negative before abs.
            const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
            if (d > worst) worst = d;
        }
    return worst;
}

Shape ShapeOf(const BitmapRecord& bitmap) { return Shape{bitmap.width, bitmap.height, bitmap.bitsPerPixel}; }

bool HaveTool(const std::string& name) { return zqsupport::HaveNativeTool(name); }

}  // namespace ltkit_test
