// The open files behind file HANDLEs.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "winapi/types.h"

namespace winapi {

class ShareClaim;

// An open file, or a read-only mapping of one (with its own descriptor and the size it
// maps). A mapping keeps the share claim of the handle it was made from, as the file stays
// in use while it lives.
struct FileObject {
    explicit FileObject(int descriptor, std::int64_t mapped = -1, std::shared_ptr<ShareClaim> share = nullptr)
        : fd(descriptor), mappingSize(mapped), claim(std::move(share)) {}
    ~FileObject();
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    bool IsMapping() const { return mappingSize >= 0; }
    int fd;
    std::int64_t mappingSize;
    std::shared_ptr<ShareClaim> claim;
};

// Registers an object; CloseHandle releases it. Throws std::bad_alloc when memory runs out
// (the object is then released), as the platform layer's internals do: each export turns it
// into its failure (export_guard.h).
HANDLE AddFileObject(std::shared_ptr<FileObject> object);

// The descriptor behind a file handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<FileObject> FindFile(HANDLE handle);
// The same for a file-mapping handle.
std::shared_ptr<FileObject> FindMapping(HANDLE handle);

// Opens a regular file (following a link to one) without blocking on the way, as a file
// API without special flags does: anything else fails with errno EACCES before it is
// opened for real. O_TRUNC is not applied (the caller truncates once it may). The
// descriptor is close-on-exec and keeps O_NONBLOCK, which does nothing to a regular file;
// -1 on failure. `status`, when given, receives the open file's status.
int OpenRegularFile(const std::string& path, int flags, mode_t mode, struct stat* status = nullptr);

// Whether a name may be deleted or replaced: a regular file, a symbolic link (the link
// itself, never what it names) or nothing at all; a folder, device, FIFO or socket may not.
bool IsReplaceableName(const std::string& path);

}  // namespace winapi
