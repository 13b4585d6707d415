// A file's bytes, read whole or written whole: what tests compare and what they plant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zqsupport {

// Empty when the file cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
// Replaces the file's content; false when it could not be written whole.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace zqsupport
