// Unique temporary files of the batch job: one per listed file, created empty.
#pragma once

#include <string>

#include "winapi.h"

namespace zq {

// Creates a new empty file with the prefix "PMT" in the user's temporary folder and
// returns its full path; an empty string when the folder or the file cannot be had.
WideString MakeTempFileName();

}  // namespace zq
