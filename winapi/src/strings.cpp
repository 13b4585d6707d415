// Code-page conversion and the lstr* helpers. The ANSI code pages are UTF-8 here.
#include <algorithm>
#include <string>

#include "export_guard.h"
#include "utf.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

bool IsKnownCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

// Copies `count` units plus, when `terminated`, the count already includes the terminator.
template <typename Char, typename String>
int Deliver(const String& text, Char* out, int capacity) {
    // The size covers a terminator only if the source length did; none is added here. For "abc"
    // passed with length -1 needed is 4, with length 3 it is 3 and the output is not terminated.
    const int needed = static_cast<int>(text.size());
    // Capacity 0 is a size query and must come before the null test, since such callers usually
    // pass no buffer.
    if (capacity == 0) return needed;
    // A short buffer gets nothing rather than a cut-off text: 4 units into a capacity of 3 return
    // 0.
    if (out == nullptr || capacity < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), out);
    return needed;
}

// Bytes outside 'A' to 'Z' pass unchanged, so the parts of multi-byte UTF-8 characters are not
// altered.
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace
}  // namespace winapi

using namespace winapi;

WINAPI_EXPORT int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                             int cbMultiByte, LPWSTR lpWideCharStr,
                                             int cchWideChar) {
    if (!IsKnownCodePage(CodePage) || lpMultiByteStr == nullptr || cbMultiByte == 0 ||
        cbMultiByte < -1 || cchWideChar < 0 || (dwFlags & ~MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted too.
    const std::size_t length = cbMultiByte == -1
                                   ? std::char_traits<char>::length(lpMultiByteStr) + 1
                                   : static_cast<std::size_t>(cbMultiByte);
    return winapi::GuardExport<int>(0, [&]() -> int {
        std::u16string wide;
        // The flag decides what malformed input does: with it the whole call fails, without it the
        // bad parts are replaced and the call goes on.
        if (dwFlags & MB_ERR_INVALID_CHARS) {
            if (!Utf8ToUtf16(lpMultiByteStr, length, wide)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
        } else {
            Utf8ToUtf16Replacing(lpMultiByteStr, length, wide);
        }
        return Deliver(wide, lpWideCharStr, cchWideChar);
    });
}

WINAPI_EXPORT int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                             int cchWideChar, LPSTR lpMultiByteStr,
                                             int cbMultiByte, LPCSTR lpDefaultChar,
                                             LPBOOL lpUsedDefaultChar) {
    // UTF-8 takes no default character and no best-fit flag; the ANSI pages (also UTF-8 here)
    // do, and since UTF-8 holds every character, no best fit is what they do anyway.
    const DWORD knownFlags = WC_ERR_INVALID_CHARS | (CodePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS);
    if (!IsKnownCodePage(CodePage) || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (dwFlags & ~knownFlags) != 0 ||
        (CodePage == CP_UTF8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t length = cchWideChar == -1 ? Utf16Length(lpWideCharStr) + 1
                                                 : static_cast<std::size_t>(cchWideChar);
    return winapi::GuardExport<int>(0, [&]() -> int {
        std::string narrow;
        if (dwFlags & WC_ERR_INVALID_CHARS) {
            if (!Utf16ToUtf8(lpWideCharStr, length, narrow)) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
        } else {
            const std::string replacement =
                CodePage == CP_UTF8 ? "\xEF\xBF\xBD" : (lpDefaultChar ? lpDefaultChar : "?");
            bool replaced = false;
            Utf16ToUtf8Replacing(lpWideCharStr, length, replacement, narrow, &replaced);
            if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = replaced ? TRUE : FALSE;
        }
        return Deliver(narrow, lpMultiByteStr, cbMultiByte);
    });
}

WINAPI_EXPORT int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) {
        // Null sorts before every string, even an empty one, and two nulls are equal.
        if (lpString1 == lpString2) return 0;
        return lpString1 == nullptr ? -1 : 1;
    }
    for (;; ++lpString1, ++lpString2) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
        // signed. Folding to lower case also fixes the order of signs between the cases: "_"
        // (0x5F) comes before "A", compared as 0x61.
        const auto a = static_cast<unsigned char>(ToLowerAscii(*lpString1));
        const auto b = static_cast<unsigned char>(ToLowerAscii(*lpString2));
        if (a != b) return a < b ? -1 : 1;
        // Reached only when both bytes are equal, so both strings end here. If just one had ended,
        // its 0 would have sorted it first above.
        if (a == 0) return 0;
    }
}

WINAPI_EXPORT int WINAPI lstrlenW(LPCWSTR lpString) {
    return lpString == nullptr ? 0 : static_cast<int>(Utf16Length(lpString));
}

WINAPI_EXPORT LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
    LPWSTR out = lpString1;
    // The terminator is copied before the test stops the loop. No size is known, so the caller
    // must provide room for the source and its terminator.
    while ((*out++ = *lpString2++) != 0) {
    }
    return lpString1;
}

WINAPI_EXPORT LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (lpString1 == nullptr || lpString2 == nullptr || iMaxLength <= 0) return nullptr;
    int i = 0;
    // The limit counts the terminator: with 4, "abcdef" becomes "abc" plus 0, and with 1 the
    // result is empty. The index is tested first, so at most iMaxLength - 1 source units are read.
    for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

WINAPI_EXPORT LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
    // Copying starts on the old terminator and overwrites it. The buffer must hold both texts and
    // one terminator: "ab" and "cd" need 5 units.
    lstrcpyW(lpString1 + Utf16Length(lpString1), lpString2);
    return lpString1;
}
