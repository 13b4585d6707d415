// fcnv xps-available: whether XPS output is possible here (IsXpsWriterInstalled).
#include <cstdio>

#include "command_support.h"

namespace fcnv {

int RunXpsAvailable() {
    return RunReading("xps-available", [](IImgFcnv& object, const std::string&) {
        const bool available = object.IsXpsWriterInstalled();
        std::printf("%s\n", available ? "yes" : "no");
        return available ? kExitOk : kExitFailed;
    });
}

}  // namespace fcnv
