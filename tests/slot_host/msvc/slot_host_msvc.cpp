// The slot host's entry point with Microsoft's ABI and no C++ runtime: the two arguments
// (SAMPLES OUTPUT, without spaces) from the command line, and the two memory functions the
// compiler may call.
#include <windows.h>

#include "slot_host.h"

extern "C" void* memset(void* target, int value, unsigned int size) {
    unsigned char* p = static_cast<unsigned char*>(target);
    for (unsigned int i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(value);
    return target;
}

extern "C" void* memcpy(void* target, const void* source, unsigned int size) {
    unsigned char* p = static_cast<unsigned char*>(target);
    const unsigned char* q = static_cast<const unsigned char*>(source);
    for (unsigned int i = 0; i < size; ++i) p[i] = q[i];
    return target;
}

namespace {

constexpr int kArguments = 3;
constexpr unsigned kArgumentChars = 1024;

WCHAR g_arguments[kArguments][kArgumentChars];

// Splits the command line at spaces, a quoted program name taken whole.
int SplitCommandLine(const WCHAR* line) {
    int count = 0;
    while (*line != 0 && count < kArguments) {
        while (*line == L' ') ++line;
        if (*line == 0) break;
        unsigned n = 0;
        const bool quoted = *line == L'"';
        if (quoted) ++line;
        while (*line != 0 && (quoted ? *line != L'"' : *line != L' ')) {
            if (n + 1 < kArgumentChars) g_arguments[count][n++] = *line;
            ++line;
        }
        if (quoted && *line == L'"') ++line;
        g_arguments[count][n] = 0;
        ++count;
    }
    return *line == 0 ? count : kArguments + 1;
}

}  // namespace

extern "C" void __cdecl HostMain() {
    if (SplitCommandLine(GetCommandLineW()) != kArguments) ExitProcess(2);
    ExitProcess(static_cast<UINT>(RunSlots(HostFactory(), g_arguments[1], g_arguments[2])));
}
