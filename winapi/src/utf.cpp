/*
 * Converts between UTF-16 and UTF-8 one code point at a time: a decoder reads a char32_t and
 * advances the index, then an appender encodes it in the other form. The strict functions stop at
 * the first malformed input, while the replacing ones substitute and carry on. Both rely on the
 * decoders consuming at least one unit even on failure, or the loops would not end.
 */
#include "utf.h"

namespace winapi {
namespace {

// The lead byte tells the length and each following byte carries six bits. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(char32_t cp, std::u16string& out) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The 20 bits left after the subtraction are split in two halves: U+1F600 becomes 0xF600,
        // which gives D83D and DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one UTF-8 sequence at text[i]; false when it is malformed.
bool DecodeUtf8(const char* text, std::size_t length, std::size_t& i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        cp = lead;
        return true;
    }
    int extra;
    // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to
    // 0, below 0x80, and is refused.
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= length) return false;
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (next & 0x3F);
        ++i;
    }
    // The upper bound matters for four-byte forms: F4 90 80 80 decodes to 0x110000.
    return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Decodes one code point at text[i]; returns false (consuming one unit) when malformed.
bool NextUtf16(const WCHAR* text, std::size_t length, std::size_t& i, char32_t& cp) {
    const char16_t unit = text[i++];
    if (unit < 0xD800 || unit > 0xDFFF) {
        cp = unit;
        return true;
    }
    // The length test must precede the reads of text[i]. When a high surrogate lacks its partner,
    // just that one unit is consumed, so the next one is decoded in its own right.
    if (unit >= 0xDC00 || i >= length || text[i] < 0xDC00 || text[i] > 0xDFFF) return false;
    cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i++] - 0xDC00);
    return true;
}

// Decodes one code point at text[i]; returns false (consuming the lead byte only, so that
// decoding resumes at the next byte) when malformed.
bool NextUtf8(const char* text, std::size_t length, std::size_t& i, char32_t& cp) {
    const std::size_t start = i;
    if (!DecodeUtf8(text, length, i, cp)) {
        // E2 82 41 thus yields a failure for E2, another for 82 and then the letter A, so the
        // lenient conversion writes U+FFFD twice.
        i = start + 1;
        return false;
    }
    return true;
}

}  // namespace

bool Utf16ToUtf8(const WCHAR* text, std::size_t length, std::string& out) {
    out.clear();
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        char32_t cp;
        // On failure out keeps the text converted so far.
        if (!NextUtf16(text, length, i, cp)) return false;
        AppendUtf8(cp, out);
    }
    return true;
}

void Utf16ToUtf8Replacing(const WCHAR* text, std::size_t length, const std::string& replacement,
                          std::string& out, bool* replaced) {
    out.clear();
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        char32_t cp;
        if (NextUtf16(text, length, i, cp)) {
            AppendUtf8(cp, out);
        } else {
            out += replacement;
            // The flag is set but never cleared here, so the caller must start it at false.
            if (replaced != nullptr) *replaced = true;
        }
    }
}

bool Utf8ToUtf16(const char* text, std::size_t length, std::u16string& out) {
    out.clear();
    // Enough for the whole result, since UTF-16 never needs more units than UTF-8 needs bytes.
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        char32_t cp;
        if (!NextUtf8(text, length, i, cp)) return false;
        AppendUtf16(cp, out);
    }
    return true;
}

void Utf8ToUtf16Replacing(const char* text, std::size_t length, std::u16string& out) {
    out.clear();
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        char32_t cp;
        AppendUtf16(NextUtf8(text, length, i, cp) ? cp : U'\uFFFD', out);
    }
}

// Counts units, not code points, without the terminator. The text must be non-null and end in a
// zero unit.
std::size_t Utf16Length(const WCHAR* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace winapi
