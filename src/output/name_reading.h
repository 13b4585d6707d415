// Whether the file system takes a path's last component as it is written. Windows drops a
// component's trailing full stops and spaces ("scan." names the file "scan"); POSIX takes
// every name as written.
#pragma once

#include "winapi.h"

namespace zq {

bool SystemReadsNameAsWritten(const WCHAR* path);

}  // namespace zq
