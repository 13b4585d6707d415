// Setup text parsing and PDF text strings.
#include "doc_info.h"

#include "win_file.h"

namespace zqpdf {

namespace {

// The limit counts UTF-16 units, so the longest value takes 2 + 2 * 32767 = 65536 bytes in the
// UTF-16 form of PdfTextString, or 131072 hexadecimal digits.
constexpr std::size_t kMaxValueUnits = 32767;

bool IsSpace(WCHAR c) { return c == WIDE(' ') || c == WIDE('\t') || c == WIDE('\r') || c == WIDE('\n'); }

WideString Trim(const WideString& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Cut to at most kMaxValueUnits UTF-16 units without splitting a surrogate pair.
WideString Limit(WideString value) {
    if (value.size() <= kMaxValueUnits) return value;
    std::size_t length = kMaxValueUnits;
    // A high surrogate as the last kept unit would lose its low half to the cut, so it goes too
    // and 32766 units remain.
    if (value[length - 1] >= 0xD800 && value[length - 1] <= 0xDBFF) --length;
    value.resize(length);
    return value;
}

// Folds ASCII letters only, which is enough because the names compared are ASCII. The final length
// test rejects a longer text: "Titles" does not match "Title".
bool EqualsIgnoringCase(const WideString& text, const char* name) {
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        WCHAR c = text[i];
        if (c >= WIDE('A') && c <= WIDE('Z')) c = static_cast<WCHAR>(c - WIDE('A') + WIDE('a'));
        char n = name[i];
        if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
        if (c != static_cast<WCHAR>(n)) return false;
    }
    return i == text.size();
}

const char* const kKeys[] = {"Title", "Author", "Subject", "Keywords", "Creator"};

// Keeps at most one entry per key: a repeated key overwrites the value in place, so the later pair
// wins.
void Put(DocumentInfo& info, const char* key, WideString value) {
    value = Limit(std::move(value));
    for (auto& entry : info.entries)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    info.entries.emplace_back(key, std::move(value));
}

}  // namespace

bool ParseSetupText(const char* text, DocumentInfo& info) {
    info.entries.clear();
    info.group4 = false;
    info.a4 = false;
    if (text == nullptr || *text == '\0') return true;
    WideString wide;
    if (!ToWide(text, wide)) return false;
    if (wide.find(WIDE('=')) == WideString::npos) {
        WideString title = Trim(wide);
        if (!title.empty()) Put(info, "Title", std::move(title));
        return true;
    }
    std::size_t start = 0;
    while (start <= wide.size()) {
        std::size_t stop = wide.find_first_of(WIDE(";\n"), start);
        if (stop == WideString::npos) stop = wide.size();
        const WideString pair = wide.substr(start, stop - start);
        const std::size_t equals = pair.find(WIDE('='));
        if (equals != WideString::npos) {
            const WideString key = Trim(pair.substr(0, equals));
            WideString value = Trim(pair.substr(equals + 1));
            if (EqualsIgnoringCase(key, "BilevelCoding")) {
                if (EqualsIgnoringCase(value, "G4")) info.group4 = true;
                if (EqualsIgnoringCase(value, "G3")) info.group4 = false;
            }
            if (EqualsIgnoringCase(key, "PageSize")) info.a4 = EqualsIgnoringCase(value, "A4");
            for (const char* name : kKeys)
                if (EqualsIgnoringCase(key, name)) {
                    if (!value.empty()) Put(info, name, std::move(value));
                    break;
                }
        }
        start = stop + 1;
    }
    // Entries in a fixed order, whatever order the text used.
    DocumentInfo ordered;
    ordered.group4 = info.group4;
    ordered.a4 = info.a4;
    for (const char* name : kKeys)
        for (auto& entry : info.entries)
            if (entry.first == name) ordered.entries.push_back(std::move(entry));
    info = std::move(ordered);
    return true;
}

// Hexadecimal form needs no escaping of parentheses or backslashes. "Hi" becomes <4869>, "é"
// becomes <FEFF00E9>, and an empty value <>.
std::string PdfTextString(const WideString& value) {
    static const char digits[] = "0123456789ABCDEF";
    // Printable ASCII, tab and line ends read the same in PDFDocEncoding; anything else
    // (other control characters among them) goes as UTF-16.
    bool ascii = true;
    for (WCHAR c : value)
        if (!((c >= 0x20 && c <= 0x7E) || c == WIDE('\t') || c == WIDE('\n') || c == WIDE('\r'))) ascii = false;
    std::string hex = "<";
    auto putByte = [&](unsigned byte) {
        hex.push_back(digits[(byte >> 4) & 0xF]);
        hex.push_back(digits[byte & 0xF]);
    };
    if (ascii) {
        // ASCII is PDFDocEncoding unchanged.
        for (WCHAR c : value) putByte(c);
    } else {
        putByte(0xFE);
        putByte(0xFF);
        for (WCHAR c : value) {
            putByte(static_cast<unsigned>(c) >> 8);
            putByte(static_cast<unsigned>(c) & 0xFF);
        }
    }
    hex.push_back('>');
    return hex;
}

}  // namespace zqpdf
