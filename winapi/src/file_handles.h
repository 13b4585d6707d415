// The open files behind file HANDLEs.
#pragma once

#include <memory>

#include "winapi/types.h"

namespace winapi {

struct FileObject {
    explicit FileObject(int descriptor) : fd(descriptor) {}
    ~FileObject();
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    int fd;
};

// The descriptor behind a file handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<FileObject> FindFile(HANDLE handle);

}  // namespace winapi
