// Code-page conversion and the string helpers.
#include <string>

#include <gtest/gtest.h>

#include "winapi.h"

namespace {

// Checks the conversions between narrow code pages and UTF-16, and the small string helpers beside
// them. A table of cases feeds one parameterised test, which asks for the size first and then
// converts into a buffer of exactly that size. A row with an empty expected text is a failure
// case, where the last error is compared instead. The separate tests cover terminated input, short
// buffers, unpaired surrogates, comparison, search and copying.
struct ToWideCase {
    const char* name;
    UINT codePage;
    DWORD flags;
    std::string input;
    std::u16string expected;  // empty: the call fails
    DWORD error;
};

void PrintTo(const ToWideCase& c, std::ostream* os) { *os << c.name; }

class ToWideTest : public ::testing::TestWithParam<ToWideCase> {};

TEST_P(ToWideTest, Converts) {
    const ToWideCase& c = GetParam();
    // A null buffer of size 0 asks only for the count. The input length is explicit, so no
    // terminator is counted: the four bytes of the Supplementary case need 2 units, a surrogate
    // pair.
    const int needed = MultiByteToWideChar(c.codePage, c.flags, c.input.data(),
                                           static_cast<int>(c.input.size()), nullptr, 0);
    if (c.expected.empty()) {
        EXPECT_EQ(needed, 0);
        EXPECT_EQ(GetLastError(), c.error);
        return;
    }
    ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
    // The filler makes a unit that the call counts but doesn't write show up in the comparison
    // below.
    std::u16string out(static_cast<std::size_t>(needed), u'?');
    EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.input.data(),
                                  static_cast<int>(c.input.size()), out.data(), needed),
              needed);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToWideTest,
    ::testing::Values(
        ToWideCase{"Ascii", CP_UTF8, 0, "abc", u"abc", 0},
        ToWideCase{"AnsiIsUtf8", CP_ACP, 0, "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", 0},
        ToWideCase{"ThreadAnsi", CP_THREAD_ACP, 0, "\xE2\x82\xAC", u"\u20AC", 0},
        ToWideCase{"Supplementary", CP_UTF8, 0, "\xF0\x9F\x98\x80", u"\U0001F600", 0},
        ToWideCase{"MalformedReplaced", CP_UTF8, 0, "a\xFFz", u"a\uFFFDz", 0},
        ToWideCase{"OverlongReplaced", CP_UTF8, 0, "\xC0\xAF", u"\uFFFD\uFFFD", 0},
        ToWideCase{"MalformedRefused", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFFz", u"", ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"EncodedSurrogateRefused", CP_UTF8, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", u"", ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"UnknownCodePage", 1252, 0, "abc", u"", ERROR_INVALID_PARAMETER}),
    [](const ::testing::TestParamInfo<ToWideCase>& info) { return info.param.name; });

TEST(StringsTest, TerminatedInputCountsTheTerminator) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
    // U+00E9 takes two bytes in UTF-8, and the length -1 adds the terminator, which gives 3.
    EXPECT_EQ(WideCharToMultiByte(CP_THREAD_ACP, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    char out[3];
    ASSERT_EQ(WideCharToMultiByte(CP_THREAD_ACP, 0, u"\u00E9", -1, out, 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(out), "\xC3\xA9");
}

TEST(StringsTest, ShortBufferFailsWithInsufficientBuffer) {
    char out[2] = {'x', 'x'};
    // "abc" with its terminator needs 4 bytes and the buffer holds 2.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    WCHAR wide[1];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(StringsTest, UnpairedSurrogatesToNarrow) {
    const char16_t lone[] = {u'a', 0xDC00, u'b', 0};
    char out[16];
    BOOL used = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, lone, -1, out, 16, "#", &used);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n - 1)), "a#b");
    EXPECT_TRUE(used);
    n = WideCharToMultiByte(CP_UTF8, 0, lone, -1, out, 16, nullptr, nullptr);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n - 1)), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, out, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, out, 16, "#", nullptr), 0)
        << "UTF-8 takes no default character";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // No best fit: the ANSI pages take the flag (the lone surrogate still gives the default
    // character); UTF-8 refuses it.
    used = FALSE;
    n = WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, lone, -1, out, 16, nullptr, &used);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n - 1)), "a?b");
    EXPECT_TRUE(used);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, lone, -1, out, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(StringsTest, CaseInsensitiveCompareAndSearch) {
    EXPECT_EQ(lstrcmpiA("Length", "LENGTH"), 0);
    // The order must come from the folded letters c and d; the raw bytes would put 'a' (97) after
    // 'A' (65) and give a positive result.
    EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
    EXPECT_GT(lstrcmpiA("abcd", "ABC"), 0);
    const char text[] = "<< /Type /XObject /SubType /Image >>";
    // The match must point into the searched text itself: "<< /Type /XObject " is 18 characters
    // long.
    EXPECT_EQ(StrStrIA(text, "/subtype"), text + 18);
    EXPECT_EQ(StrStrIA(text, "/Missing"), nullptr);
    EXPECT_EQ(StrStrIA(text, ""), nullptr);
    EXPECT_EQ(StrStrIA(nullptr, "x"), nullptr);
}

TEST(StringsTest, WideHelpers) {
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    WCHAR buffer[8];
    lstrcpyW(buffer, u"ab");
    lstrcatW(buffer, u"cd");
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    // The limit of 4 includes the terminator, so three characters are copied.
    lstrcpynW(buffer, u"abcdefgh", 4);
    EXPECT_EQ(std::u16string(buffer), u"abc");
}

}  // namespace
