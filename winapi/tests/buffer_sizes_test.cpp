// Both sides of the size boundary of the platform's two-call functions: one element short
// of what the answer needs, the call fails (or reports the size) and writes nothing past the
// size it was given; at exactly the size, it succeeds and still writes nothing past it.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "winapi.h"

namespace {

struct SizeCase {
    const char* name;
    std::size_t unit;                                      // bytes per element
    std::function<long(void* buffer, int elements)> call;  // size 0 with a null buffer asks
    bool shortAnswersTheSize;  // a short buffer gives the size needed (else 0)
    bool answerCountsTheTerminator;
    bool terminated = true;  // the answer ends with a terminating 0 element
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

constexpr unsigned char kGuard = 0xA5;
constexpr int kSlack = 8;

class TwoCallSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TwoCallSizes, NothingIsWrittenPastTheGivenSize) {
    const SizeCase& c = GetParam();
    // The answer needs this many elements, the terminator included.
    const long asked = c.call(nullptr, 0);
    ASSERT_GT(asked, 1);
    const int needed = static_cast<int>(asked);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(needed + kSlack) * c.unit, kGuard);

    SetLastError(0);
    const long shortAnswer = c.call(buffer.data(), needed - 1);
    EXPECT_EQ(shortAnswer, c.shortAnswersTheSize ? needed : 0);
    if (!c.shortAnswersTheSize) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
    for (std::size_t i = static_cast<std::size_t>(needed - 1) * c.unit; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kGuard) << "byte " << i << " written past a buffer of " << needed - 1 << " elements";

    std::fill(buffer.begin(), buffer.end(), kGuard);
    EXPECT_EQ(c.call(buffer.data(), needed), c.answerCountsTheTerminator ? needed : needed - 1);
    for (std::size_t i = static_cast<std::size_t>(needed) * c.unit; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kGuard) << "byte " << i << " written past a buffer of " << needed << " elements";
    if (!c.terminated) return;
    for (std::size_t i = static_cast<std::size_t>(needed - 1) * c.unit; i < static_cast<std::size_t>(needed) * c.unit; ++i)
        EXPECT_EQ(buffer[i], 0) << "the last element is the terminator";
}

// A bitmap to describe: 8 x 2 pixels at 24 bits, made on the XPS printer's context.
HBITMAP SampleBitmap() {
    static const HBITMAP bitmap = [] {
        static const WCHAR kXps[] = u"Microsoft XPS Document Writer";
        HDC printer = CreateDCW(kXps, kXps, nullptr, nullptr);
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = 8;
        header.biHeight = 2;
        header.biPlanes = 1;
        header.biBitCount = 24;
        static std::uint8_t bits[2 * 24] = {};
        const auto* info = reinterpret_cast<const BITMAPINFO*>(&header);
        return CreateDIBitmap(printer, &header, CBM_INIT, bits, info, DIB_RGB_COLORS);
    }();
    return bitmap;
}

const char kUtf8[] = "\xC3\xA9t\xE2\x82\xAC \xF0\x9F\x98\x80";  // e-acute, t, euro, space, an emoji
const char16_t kUtf16[] = u"\u00E9t\u20AC \U0001F600";

INSTANTIATE_TEST_SUITE_P(
    Functions, TwoCallSizes,
    ::testing::Values(
        SizeCase{"GetTempPathW", sizeof(WCHAR),
                 [](void* b, int n) { return static_cast<long>(GetTempPathW(static_cast<DWORD>(n), static_cast<LPWSTR>(b))); },
                 true, false},
        SizeCase{"MultiByteToWideChar", sizeof(WCHAR),
                 [](void* b, int n) { return static_cast<long>(MultiByteToWideChar(CP_UTF8, 0, kUtf8, -1, static_cast<LPWSTR>(b), n)); },
                 false, true},
        SizeCase{"WideCharToMultiByte", 1,
                 [](void* b, int n) {
                     return static_cast<long>(WideCharToMultiByte(CP_UTF8, 0, kUtf16, -1, static_cast<LPSTR>(b), n, nullptr, nullptr));
                 },
                 false, true},
        SizeCase{"GetObjectW", 1,
                 [](void* b, int n) { return static_cast<long>(GetObjectW(SampleBitmap(), n, b)); },
                 false, true, false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
