// Everything a host learns of a file through the page calls, as one text: every page's
// description (GetImageInfoEx), every page's DIB (OpenPageFile, then LoadPage of each page)
// and the BMP files that SplitToBmpFiles makes of it. Two walks of the same bytes give the
// same text, in one process or in two.
#pragma once

#include <string>

#include "ZqPmFcnv.h"

namespace zqsupport {

// `splitFolder` is emptied and made again for the split.
std::string RecordPageWalk(IImgFcnv& object, const std::string& path, const std::string& splitFolder);

}  // namespace zqsupport
