// The README's table of result codes, written from the public header's list of them.
//   result_code_table check README.md   exit 1 (and print the table) when the README's differs
//   result_code_table write README.md   replace the README's table with the header's
// The table stands between the two marker lines below.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ZqPmFcnv.h"

namespace {

const char kBegin[] = "<!-- result codes: written from ZQPMFCNV_RESULT_CODES by `make readme` -->\n";
const char kEnd[] = "<!-- end of result codes -->\n";

std::string Cell(const char* text) {
    std::string cell;
    for (const char* c = text; *c; ++c) {
        if (*c == '|') cell += '\\';
        cell += *c;
    }
    return cell;
}

std::string Table() {
    std::string table = "| code | name | meaning |\n|---|---|---|\n";
#define ZQ_TABLE_ROW(value, name, words) table += "| " #value " | `" #name "` | " + Cell(words) + " |\n";
    ZQPMFCNV_RESULT_CODES(ZQ_TABLE_ROW)
#undef ZQ_TABLE_ROW
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "check" && mode != "write") {
        std::fprintf(stderr, "usage: result_code_table check|write README.md\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const std::size_t begin = text.find(kBegin);
    const std::size_t end = begin == std::string::npos ? begin : text.find(kEnd, begin);
    if (!in || end == std::string::npos) {
        std::fprintf(stderr, "%s: no table between the result-code markers\n", argv[2]);
        return 1;
    }
    const std::size_t tableStart = begin + sizeof kBegin - 1;
    const std::string table = Table();
    if (mode == "check") {
        if (text.compare(tableStart, end - tableStart, table) == 0) return 0;
        std::cerr << argv[2] << ": the result-code table differs from the header's; `make readme` writes:\n"
                  << table;
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text.substr(0, tableStart) << table << text.substr(end);
    return out.flush() ? 0 : 1;
}
