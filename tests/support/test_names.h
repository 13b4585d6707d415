// Test names from a case's text: letters and digits as they are, any other byte as _xHH, so
// that names stay valid and distinct whatever the text holds.
#pragma once

#include <cctype>
#include <string>

namespace zqsupport {

inline std::string Spelled(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += "_x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace zqsupport
