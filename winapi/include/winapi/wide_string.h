// UTF-16 strings in the platform's wide character type. WCHAR is wchar_t on Windows and
// char16_t elsewhere, so literals are spelled WIDE("text") and strings are WideString.
#pragma once

#include <string>
#include <string_view>

#if defined(_WIN32)
#define WIDE_LITERAL(text) L##text
#else
#define WIDE_LITERAL(text) u##text
#endif
#define WIDE(text) WIDE_LITERAL(text)

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;
