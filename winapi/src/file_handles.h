// The open files behind file HANDLEs.
#pragma once

#include <cstdint>
#include <memory>

#include "winapi/types.h"

namespace winapi {

// An open file, or a read-only mapping of one (with its own descriptor and the size it maps).
struct FileObject {
    explicit FileObject(int descriptor, std::int64_t mapped = -1) : fd(descriptor), mappingSize(mapped) {}
    ~FileObject();
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    bool IsMapping() const { return mappingSize >= 0; }
    int fd;
    std::int64_t mappingSize;
};

// Registers an object; CloseHandle releases it. Null when memory runs out.
HANDLE AddFileObject(std::shared_ptr<FileObject> object);

// The descriptor behind a file handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<FileObject> FindFile(HANDLE handle);
// The same for a file-mapping handle.
std::shared_ptr<FileObject> FindMapping(HANDLE handle);

}  // namespace winapi
