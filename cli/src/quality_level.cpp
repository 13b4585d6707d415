/*
 * Turns the text of --quality into a level: a bare 1 to 5 is taken as it stands, and any other
 * accepted number goes to the level with the closest encoder percentage.
 */
#include "quality_level.h"

#include <cstdlib>

namespace fcnv {

namespace {

// The encoder's quality at levels 1 to 5 (the library's quality factors 10, 20, 50, 80
// and 120 as the toolkit's JPEG codec turns them into percentages).
constexpr int kLevelPercent[] = {96, 93, 81, 69, 54};
constexpr int kLevels = 5;

}  // namespace

int LevelPercent(int level) { return level >= 1 && level <= kLevels ? kLevelPercent[level - 1] : 0; }

std::string ParseQuality(const std::string& text, std::int32_t& level) {
    const bool percent = !text.empty() && text.back() == '%';
    const std::string digits = percent ? text.substr(0, text.size() - 1) : text;
    // Three digits at most keep atoi within int, and the digit test turns away signs, spaces and a
    // second "%".
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return "--quality takes a level 1 to 5 or a percentage up to 100, not \"" + text + "\"";
    const int value = std::atoi(digits.c_str());
    if (value < 1 || value > 100) return "--quality takes a level 1 to 5 or a percentage up to 100, not \"" + text + "\"";
    if (!percent && value <= kLevels) {
        level = value;
        return std::string();
    }
    int nearest = 1;
    // The strict comparison leaves a tie with the finer level: 75 is 6 away from both 81 and 69,
    // so it gives level 3.
    for (int candidate = 2; candidate <= kLevels; ++candidate)
        if (std::abs(LevelPercent(candidate) - value) < std::abs(LevelPercent(nearest) - value)) nearest = candidate;
    level = nearest;
    return std::string();
}

}  // namespace fcnv
