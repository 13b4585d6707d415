// Share modes of file handles: what a handle does with its file (read, write) and what it
// lets other handles do (FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE). Handles of
// the process are kept in a table by device and inode; handles of other processes using
// this platform layer are seen through open-file-description locks (F_OFD_SETLK) on bytes
// far past any file's end. Processes that do not use the platform layer are not held back:
// the locks are advisory.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "winapi/types.h"

namespace winapi {

// One handle's claim; released when the last owner (the handle, and a mapping made from
// it) lets go of it.
class ShareClaim;

// Claims `access` (GENERIC_READ / GENERIC_WRITE bits) with `share` on the open file `fd`,
// whose status is `st`.
// Null when another handle's claim is in the way (last error ERROR_SHARING_VIOLATION);
// throws std::bad_alloc when memory runs out. A claim without read or write access is none:
// an empty, non-null owner.
std::shared_ptr<ShareClaim> ClaimShare(int fd, const struct stat& st, DWORD access, DWORD share);

// Whether the file under `path` (a regular file; links are not followed) may be deleted or
// replaced: no handle of it lacks FILE_SHARE_DELETE. False sets ERROR_SHARING_VIOLATION.
bool MayDeleteOpenFile(const std::string& path);

}  // namespace winapi
