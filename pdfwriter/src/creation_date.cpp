// The creation date, calendar arithmetic in the proleptic Gregorian calendar so that no
// platform time conversion (and no time zone) is involved.
#include "creation_date.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zqpdf {

namespace {

// Year 9999's last second: PDF dates have four-digit years.
constexpr std::int64_t kLastSecond = 253402300799;

// Days since 1970-01-01 to year, month and day.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

bool ReadEpoch(const char* text, std::int64_t& seconds) {
    if (text == nullptr || *text == '\0') return false;
    std::int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > kLastSecond) return false;
    }
    seconds = value;
    return true;
}

}  // namespace

std::string PdfDateFromSeconds(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds > kLastSecond) seconds = kLastSecond;
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
    CivilFromDays(seconds / 86400, year, month, day);
    const std::int64_t inDay = seconds % 86400;
    char text[32];
    std::snprintf(text, sizeof text, "D:%04lld%02d%02d%02d%02d%02dZ", static_cast<long long>(year), month, day,
                  static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return text;
}

std::string PdfCreationDate() {
    std::int64_t seconds = 0;
    if (!ReadEpoch(std::getenv("SOURCE_DATE_EPOCH"), seconds)) seconds = static_cast<std::int64_t>(std::time(nullptr));
    return PdfDateFromSeconds(seconds);
}

}  // namespace zqpdf
