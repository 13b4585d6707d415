// Standard input and output on Windows, switched to binary so that no byte is translated.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_paths.h"
#include "path_parts.h"
#include "standard_streams.h"
#include "winapi.h"

namespace fcnv {

namespace {

constexpr std::size_t kCopyBlock = 1 << 16;

// Every byte from `in` to `out`. Empty, or the system's reason.
std::string Copy(std::FILE* in, std::FILE* out) {
    static char block[kCopyBlock];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, in);
        if (got > 0 && std::fwrite(block, 1, got, out) != got) return std::strerror(errno);
        if (got < sizeof block) return std::ferror(in) != 0 ? std::strerror(errno) : std::string();
    }
}

// The device names of the system: NUL, CON and \\.\ paths.
bool IsDeviceName(const std::string& output) {
    std::string upper;
    for (const char c : output) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper == "NUL" || upper == "CON" || upper.rfind("\\\\.\\", 0) == 0;
}

}  // namespace

bool IsStreamOutput(const std::string& output) { return IsStandardStream(output) || IsDeviceName(output); }

std::string WriteIntoStream(const std::string& staged, const std::string& output) {
    std::FILE* in = OpenFileForReading(staged);
    if (in == nullptr) return std::strerror(errno);
    WideString wide;
    std::FILE* out = ToWide(output, wide) ? _wfopen(wide.c_str(), L"wb") : nullptr;
    std::string problem = out == nullptr ? std::strerror(errno) : Copy(in, out);
    if (out != nullptr && std::fclose(out) != 0 && problem.empty()) problem = std::strerror(errno);
    std::fclose(in);
    return problem;
}

std::string CopyStandardInput(const std::string& path) {
    if (_isatty(_fileno(stdin)) != 0) return "standard input is a terminal; give a file or pipe one in";
    _setmode(_fileno(stdin), _O_BINARY);
    WideString wide;
    if (!ToWide(path, wide)) return "the temporary name is not valid UTF-8";
    std::FILE* out = _wfopen(wide.c_str(), L"wbx");
    if (out == nullptr) return std::strerror(errno);
    std::string problem = Copy(stdin, out);
    if (std::fclose(out) != 0 && problem.empty()) problem = std::strerror(errno);
    return problem;
}

std::string WriteToStandardOutput(const std::string& path) {
    std::FILE* in = OpenFileForReading(path);
    if (in == nullptr) return std::strerror(errno);
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    std::string problem = Copy(in, stdout);
    if (std::fflush(stdout) != 0 && problem.empty()) problem = std::strerror(errno);
    std::fclose(in);
    return problem;
}

}  // namespace fcnv
