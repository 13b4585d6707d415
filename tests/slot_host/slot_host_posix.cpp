// The slot host's entry point on POSIX: slot_host SAMPLES OUTPUT (ASCII paths).
#include <string>

#include "slot_host.h"
#include "winapi.h"

namespace {

WideString Widen(const char* text) {
    WideString wide;
    for (const char* c = text; *c != 0; ++c) wide += static_cast<WCHAR>(static_cast<unsigned char>(*c));
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return RunSlots(FactoryByName(), Widen(argv[1]).c_str(), Widen(argv[2]).c_str());
}
