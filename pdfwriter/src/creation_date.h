// The document's creation time as a PDF date string in UTC: the time of the call, or the
// time SOURCE_DATE_EPOCH gives (seconds since 1970), so that a build can make documents
// that are the same byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace zqpdf {

// "D:YYYYMMDDHHmmSSZ" for `seconds` since 1970-01-01 00:00:00 UTC.
std::string PdfDateFromSeconds(std::int64_t seconds);

// SOURCE_DATE_EPOCH when it holds a number of seconds from 0 to the year 9999, else now.
std::string PdfCreationDate();

}  // namespace zqpdf
