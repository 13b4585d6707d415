#include "child_program.h"

#include <cstdlib>

namespace zqsupport {

std::string HelperProgram(const std::string& name) {
    const char* folder = std::getenv("ZQ_BIN_DIR");
    return std::string(folder != nullptr ? folder : ".") + "/" + name + kProgramSuffix;
}

}  // namespace zqsupport
