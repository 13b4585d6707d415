// The setup-text keys that change how the job codes its pages (the writer reads the same
// text for the document information):
//   KeepJpeg=Yes   a listed JPEG file that every PDF reader draws as it stands goes into the
//                  document as its own bytes, without being decoded;
//   GrayPages=Yes  a page converted from an 8-bit gray image is a gray JPEG, not a colour one.
// Keys and values in any case; No, or no key, gives the plain conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winapi.h"

namespace zq {

struct PageCoding {
    bool keepJpeg = false;
    bool grayPages = false;
};

// The keys of a setup text ("Key=Value" pairs separated by line ends or ';', spaces around
// keys and values dropped, a later pair replacing an earlier one); null or empty: none.
PageCoding ReadPageCoding(const WCHAR* setupText);

// The layout of a JPEG file kept as it stands: its components give the page's depth.
struct KeptJpeg {
    std::uint32_t components = 0;
};

// True when the file at `path` is a JPEG the document can take unchanged (see the writer's
// layout walk); any other file, or one that cannot be read, is converted as usual.
bool ReadKeptJpeg(const WCHAR* path, KeptJpeg& kept);

}  // namespace zq
