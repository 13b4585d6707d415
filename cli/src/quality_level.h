// --quality: the library's JPEG level 1 (finest) to 5 (smallest file), or a JPEG percentage
// taken to the level whose encoder quality is nearest.
#pragma once

#include <cstdint>
#include <string>

namespace fcnv {

// The JPEG quality (percent) the encoder uses at each level, 1 to 5.
int LevelPercent(int level);

// "1" to "5" are levels; "6" to "100", or any "N%" from 1% to 100%, are percentages. Empty
// when the text is one of them (level set), else why not.
std::string ParseQuality(const std::string& text, std::int32_t& level);

}  // namespace fcnv
