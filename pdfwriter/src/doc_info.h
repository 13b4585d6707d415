// Document information from the setup text, and its PDF text strings.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "winapi.h"

namespace zqpdf {

// The /Info entries in the order they are written: key (a PDF name) and UTF-16 value.
struct DocumentInfo {
    std::vector<std::pair<std::string, WideString>> entries;
    // BilevelCoding=G4: bilevel pages are coded as CCITT Group 4 instead of being embedded
    // as their Group 3 data.
    bool group4 = false;
    // PageSize=A4: every page A4 with its image scaled to fit, centred, as setup mode 2
    // gives it, with the document information kept.
    bool a4 = false;
    bool Empty() const { return entries.empty(); }
};

// Reads "Key=Value" pairs separated by line ends or ';' (keys Title, Author, Subject,
// Keywords, Creator, BilevelCoding with G3 or G4, and PageSize with A4, any case); a text
// without '=' is the Title. False when the text is not valid multi-byte text.
bool ParseSetupText(const char* text, DocumentInfo& info);

// A PDF text string written in hexadecimal, so that it holds no delimiter, no keyword and
// no parenthesis: PDFDocEncoding for ASCII text, UTF-16BE with a byte order mark otherwise.
std::string PdfTextString(const WideString& value);

}  // namespace zqpdf
