// POSIX: a name is taken as it is written.
#include "output/name_reading.h"

namespace zq {

bool SystemReadsNameAsWritten(const WCHAR*) { return true; }

}  // namespace zq
