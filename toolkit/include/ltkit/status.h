// Status codes of the imaging toolkit. 1 or more is success; every failure is negative.
#pragma once

// The platform header defines Windows error codes as macros, two of them with the names of
// statuses below. It is included here, once, and those two macros are dropped, so that in
// every file that sees this header the names mean the toolkit's statuses whatever the
// order of includes (the Windows values are never needed inside the toolkit).
#include "winapi.h"
#undef ERROR_INVALID_PARAMETER
#undef ERROR_FILE_TOO_LARGE

namespace ltkit {

enum Status : int {
    SUCCESS = 1,
    FAILURE = -1,                 // unspecified failure
    ERROR_NO_MEMORY = -2,         // an allocation failed
    ERROR_INVALID_PARAMETER = -13,// null pointer, wrong record size, bad value
    ERROR_FILE_WRITE = -5,        // the output file could not be written (disk full, I/O error)
    ERROR_FILE_OPEN = -9,         // the input file could not be opened
    ERROR_FILE_READ = -10,        // the input file could not be read
    ERROR_FILE_FORMAT = -20,      // the content is not of a format the toolkit reads
    ERROR_FILE_CORRUPT = -21,     // the format is known but the data is damaged or truncated
    ERROR_UNSUPPORTED = -22,      // a known format with a feature the toolkit does not read
    ERROR_BITS_PER_PIXEL = -23,   // a depth that the format or the operation does not take
    ERROR_SAVE_FORMAT = -24,      // a format code the toolkit does not write (0 among them)
    ERROR_IMAGE_TOO_LARGE = -25,  // the image's DIB would pass the documented size limit
    ERROR_BITMAP_EMPTY = -26,     // the bitmap record holds no image
    ERROR_FILE_TOO_LARGE = -27,   // the input file is larger than LTKIT_MAX_FILE_BYTES
    ERROR_BITMAP_LOCKED = -28,    // the bitmap is held by L_AccessBitmap
    ERROR_FILE_CREATE = -295,     // the output file could not be created (missing folder, no access)
    ERROR_PAGE_NOT_FOUND = -310,  // no such page
};

}  // namespace ltkit
