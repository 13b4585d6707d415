// Movable global memory: blocks that cross module boundaries, behind checked handles. A
// freed or foreign handle gives 0 or failure, never a crash. One allocator per process.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "export_guard.h"
#include "handle_table.h"
#include "never_destroyed.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// Hands out heap memory as opaque handles, each standing for a reference-counted block in one
// process-wide table. GlobalAlloc fills a block before registering it; the other calls look the
// handle up first, so a stale one ends in ERROR_INVALID_HANDLE. Lookups share ownership, so a
// block removed by another thread lives until the call using it returns.
struct GlobalBlockObject {
    explicit GlobalBlockObject(SIZE_T bytes) : size(bytes) {}
    ~GlobalBlockObject() { std::free(data); }
    GlobalBlockObject(const GlobalBlockObject&) = delete;
    GlobalBlockObject& operator=(const GlobalBlockObject&) = delete;

    // Data and size stay fixed once the block is registered, so they are read without the mutex.
    void* data = nullptr;
    SIZE_T size;
    std::mutex mutex;  // guards locks
    unsigned locks = 0;
};

// Tag 0x2 makes the first handle 0x2000000000010 and the next 0x2000000000020.
HandleTable<GlobalBlockObject>& Blocks() {
    static NeverDestroyed<HandleTable<GlobalBlockObject>> table(kGlobalMemoryTag);
    return table.Get();
}

std::shared_ptr<GlobalBlockObject> FindBlock(HGLOBAL handle) {
    std::shared_ptr<GlobalBlockObject> block = Blocks().Find(handle);
    if (block == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return block;
}

}  // namespace
}  // namespace winapi

using namespace winapi;

WINAPI_EXPORT HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if ((uFlags & ~static_cast<UINT>(GMEM_MOVEABLE | GMEM_ZEROINIT)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return winapi::GuardExport<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
        auto block = std::make_shared<GlobalBlockObject>(dwBytes);
        // A zero-byte block exists but holds no memory: its size reads 0 and it cannot
        // be locked, as a discarded block.
        if (dwBytes != 0) {
            block->data = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, dwBytes) : std::malloc(dwBytes);
            // The block is not registered yet, so returning here destroys it and leaves no handle
            // behind.
            if (block->data == nullptr) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
        }
        return Blocks().Add(std::move(block));
    });
}

WINAPI_EXPORT SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    std::shared_ptr<GlobalBlockObject> block = FindBlock(hMem);
    return block == nullptr ? 0 : block->size;
}

WINAPI_EXPORT LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    std::shared_ptr<GlobalBlockObject> block = FindBlock(hMem);
    if (block == nullptr) return nullptr;
    if (block->data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(block->mutex);
    ++block->locks;
    // The pointer is valid until GlobalFree, which does not look at the lock count.
    return block->data;
}

WINAPI_EXPORT BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    std::shared_ptr<GlobalBlockObject> block = FindBlock(hMem);
    if (block == nullptr) return FALSE;
    std::lock_guard<std::mutex> lock(block->mutex);
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // FALSE with NO_ERROR means the last lock is gone. After two locks, the unlocks give TRUE,
    // then FALSE with NO_ERROR, then FALSE with ERROR_NOT_LOCKED.
    if (--block->locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

WINAPI_EXPORT HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    if (Blocks().Remove(hMem) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        // Failure returns the handle itself, success null; a second free of the same handle
        // therefore fails.
        return hMem;
    }
    return nullptr;
}
