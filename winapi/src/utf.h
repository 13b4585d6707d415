// UTF-16 <-> UTF-8 conversion shared by the string and file functions.
#pragma once

#include <string>

#include "winapi/types.h"

namespace winapi {

// Strict conversion: false on an unpaired surrogate.
bool Utf16ToUtf8(const WCHAR* text, std::size_t length, std::string& out);
// Lenient conversion: unpaired surrogates become `replacement`; sets *replaced when any was.
void Utf16ToUtf8Replacing(const WCHAR* text, std::size_t length, const std::string& replacement,
                          std::string& out, bool* replaced);
// Strict conversion: false on malformed UTF-8 (overlong forms, surrogates, beyond U+10FFFF).
bool Utf8ToUtf16(const char* text, std::size_t length, std::u16string& out);
// Lenient conversion: each malformed sequence becomes U+FFFD.
void Utf8ToUtf16Replacing(const char* text, std::size_t length, std::u16string& out);

std::size_t Utf16Length(const WCHAR* text);

}  // namespace winapi
