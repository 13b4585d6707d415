// Short names on POSIX: file systems there keep none.
#include "batch/multibyte.h"

namespace zq {

WideString ShortPathOf(const WCHAR*) { return WideString(); }

}  // namespace zq
