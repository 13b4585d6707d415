// Save format codes of the imaging toolkit.
#pragma once

namespace ltkit {

enum FormatCode : int {
    FORMAT_NONE = 0,       // not a format the toolkit writes
    FORMAT_TIFF = 3,       // TIFF, uncompressed
    FORMAT_BMP = 6,        // Windows BMP
    FORMAT_TIFF_COMPRESSED = 17, // TIFF: CCITT Group 4 at 1 bit per pixel, LZW with predictor otherwise
    FORMAT_JPEG = 21,      // JFIF
    FORMAT_TIFF_CCITT_G3 = 27,   // bilevel TIFF, CCITT Group 3 1-D, fill order 1, one strip
    FORMAT_PNG = 75,       // PNG
};

}  // namespace ltkit
