// Writes a packed DIB as a BMP file: the 14-byte file header in front of the DIB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winapi.h"

namespace fcnv {

// False (with the reason) when the file could not be written; nothing is left behind then.
bool WriteBmpFile(const WideString& path, const std::vector<std::uint8_t>& dib, std::string& problem);

}  // namespace fcnv
