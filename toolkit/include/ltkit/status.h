// Status codes of the imaging toolkit. 1 or more is success; every failure is negative.
#pragma once

// Every name carries the LTKIT_ prefix, so that none can meet a macro of the platform
// header (whose Windows error codes are ERROR_* macros) whatever the order of includes.
namespace ltkit {

enum Status : int {
    LTKIT_SUCCESS = 1,
    LTKIT_FAILURE = -1,                  // unspecified failure
    LTKIT_ERROR_NO_MEMORY = -2,          // an allocation failed
    LTKIT_ERROR_INVALID_PARAMETER = -13, // null pointer, wrong record size, bad value
    LTKIT_ERROR_FILE_WRITE = -5,         // the output file could not be written (disk full, I/O error)
    LTKIT_ERROR_FILE_OPEN = -9,          // the input file could not be opened
    LTKIT_ERROR_FILE_READ = -10,         // the input file could not be read
    LTKIT_ERROR_FILE_FORMAT = -20,       // the content is not of a format the toolkit reads
    LTKIT_ERROR_FILE_CORRUPT = -21,      // the format is known but the data is damaged or truncated
    LTKIT_ERROR_UNSUPPORTED = -22,       // a known format with a feature the toolkit does not read
    LTKIT_ERROR_BITS_PER_PIXEL = -23,    // a depth that the format or the operation does not take
    LTKIT_ERROR_SAVE_FORMAT = -24,       // a format code the toolkit does not write (0 among them)
    LTKIT_ERROR_IMAGE_TOO_LARGE = -25,   // the image's DIB would pass the documented size limit
    LTKIT_ERROR_BITMAP_EMPTY = -26,      // the bitmap record holds no image
    LTKIT_ERROR_FILE_TOO_LARGE = -27,    // the input file is larger than LTKIT_MAX_FILE_BYTES
    LTKIT_ERROR_BITMAP_LOCKED = -28,     // the bitmap is held by L_AccessBitmap
    LTKIT_ERROR_CODING_NOT_BUILT = -29,  // the image's coding is not built in (JBIG2 without ZQ_JBIG2)
    LTKIT_ERROR_FILE_CREATE = -295,      // the output file could not be created (missing folder, no access)
    LTKIT_ERROR_PAGE_NOT_FOUND = -310,   // no such page
};

}  // namespace ltkit
