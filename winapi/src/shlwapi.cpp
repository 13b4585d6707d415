// Shell string helpers: case-insensitive substring search.
#include "winapi/kernel.h"

namespace {

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

WINAPI_EXPORT LPSTR WINAPI StrStrIA(LPCSTR pszFirst, LPCSTR pszSrch) {
    if (pszFirst == nullptr || pszSrch == nullptr || *pszSrch == 0) return nullptr;
    // Each start is tried afresh, so overlapping beginnings are not missed: for "aab" in "AAAB"
    // the try at 0 fails on the third character and the one at 1 succeeds.
    for (LPCSTR start = pszFirst; *start != 0; ++start) {
        LPCSTR a = start;
        LPCSTR b = pszSrch;
        while (*a != 0 && *b != 0 && ToLowerAscii(*a) == ToLowerAscii(*b)) {
            ++a;
            ++b;
        }
        if (*b == 0) return const_cast<LPSTR>(start);
    }
    return nullptr;
}
