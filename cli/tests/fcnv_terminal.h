// A program of the build run on a pseudo-terminal, which only POSIX has.
#pragma once

#include <string>
#include <vector>

#include "fcnv_process.h"

namespace fcnv_test {

// Runs `program` in `folder` with a pseudo-terminal for its standard streams; out is
// everything it showed there (both streams), err stays empty.
Outcome RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder);

}  // namespace fcnv_test
