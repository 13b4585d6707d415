// Why the library failed to write, when the system can say it: the library gives one code
// for every failed write, so after a failure the folders it wrote into are looked at again
// (free space, whether a file of the output's name can be made there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"

namespace fcnv {

struct WriteSite {
    std::string folder;  // where the library wrote
    std::string label;   // how messages name it; empty: not named (the output's own folder)
};

// The system's reason ("No space left on device", "Permission denied", "Read-only file
// system", "File name too long") for a failed write of `name` into the first of the sites
// that shows one, with the site's label; empty when none does. A site whose free space is
// below `needed` bytes counts as full.
std::string SystemReasonForWrite(const std::vector<WriteSite>& sites, const std::string& name,
                                 std::uintmax_t needed);

// The bytes of the inputs, the least free space a write of their conversion needs here.
std::uintmax_t InputBytes(const std::vector<std::string>& inputs);

// "<output>: <reason> (<Operation> failed with ...)" when the system gives a reason, else
// "<output>: <Operation> failed with ...". For a failure that no input explains.
std::string OutputFailure(const std::string& output, const char* operation, FcnvResult result,
                          const std::vector<WriteSite>& sites, std::uintmax_t needed);

}  // namespace fcnv
