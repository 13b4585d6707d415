// Read-only file mappings: CreateFileMappingW, MapViewOfFile and UnmapViewOfFile. A view
// lets a reader reach any part of a large file without reading the whole of it; a file cut
// short under a view never ends the process (see OnBusError).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "error_map.h"
#include "export_guard.h"
#include "file_handles.h"
#include "never_destroyed.h"
#include "unique_fd.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

// The views handed out and their lengths. Never destroyed: views may be unmapped while
// the process exits.
struct ViewTable {
    std::mutex mutex;
    std::unordered_map<const void*, std::size_t> lengths;
};

ViewTable& Views() {
    static NeverDestroyed<ViewTable> table;
    return table.Get();
}

// A file truncated by another process under a view makes the pages past its new end raise
// SIGBUS (Windows refuses the truncation instead). The views are also kept in a table the
// signal handler can read without locks; a fault inside one of them gets a page of zeros
// in place of the vanished one and marks the view as having lost a page, which its
// UnmapViewOfFile then reports, so that a reader fails even when the file has grown back
// to its size meanwhile (a copy over it). A fault anywhere else goes on to the handler
// there was before.
constexpr std::size_t kGuardedViews = 256;

struct GuardedView {
    std::atomic<std::uintptr_t> base{0};
    std::atomic<std::size_t> length{0};
    std::atomic<bool> lostPage{false};
};

GuardedView g_guarded[kGuardedViews];
struct sigaction g_previousBusHandler;
std::uintptr_t g_pageSize = 4096;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedView& view : g_guarded) {
        const std::uintptr_t base = view.base.load(std::memory_order_acquire);
        if (base == 0 || address - base >= view.length.load(std::memory_order_acquire)) continue;
        void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
        if (::mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            view.lostPage.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    const struct sigaction& previous = g_previousBusHandler;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
        previous.sa_handler(signal);
    } else {
        // The fault repeats on return and ends the process, as without this handler.
        ::signal(SIGBUS, SIG_DFL);
    }
}

void InstallBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusHandler);
    });
}

bool GuardView(const void* view, std::size_t length) {
    InstallBusHandler();
    for (GuardedView& slot : g_guarded) {
        std::uintptr_t expected = 0;
        if (slot.base.load(std::memory_order_relaxed) != 0) continue;
        slot.length.store(0, std::memory_order_relaxed);
        slot.lostPage.store(false, std::memory_order_relaxed);
        if (slot.base.compare_exchange_strong(expected, reinterpret_cast<std::uintptr_t>(view),
                                              std::memory_order_acq_rel)) {
            slot.length.store(length, std::memory_order_release);
            return true;
        }
    }
    return false;
}

// Frees the view's slot; true when a page of the view was lost while it was guarded.
bool UnguardView(const void* view) {
    for (GuardedView& slot : g_guarded) {
        if (slot.base.load(std::memory_order_acquire) == reinterpret_cast<std::uintptr_t>(view)) {
            slot.length.store(0, std::memory_order_release);
            const bool lost = slot.lostPage.exchange(false, std::memory_order_acq_rel);
            slot.base.store(0, std::memory_order_release);
            return lost;
        }
    }
    return false;
}

}  // namespace
}  // namespace winapi

using namespace winapi;

WINAPI_EXPORT HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                               DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                               LPCWSTR lpName) {
    if (flProtect != PAGE_READONLY || lpName != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<FileObject> file = FindFile(hFile);
    if (file == nullptr) return nullptr;
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    const auto requested = (static_cast<std::int64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    const std::int64_t size = requested == 0 ? st.st_size : requested;
    // A read-only mapping cannot reach past the file's end, and an empty one maps nothing.
    if (size == 0 || size > st.st_size) {
        SetLastError(size == 0 ? ERROR_FILE_INVALID : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return GuardExport<HANDLE>(nullptr, [&]() -> HANDLE {
        UniqueFd descriptor(::fcntl(file->fd, F_DUPFD_CLOEXEC, 0));
        if (descriptor.Get() < 0) {
            SetLastErrorFromErrno();
            return nullptr;
        }
        auto mapping = std::make_shared<FileObject>(descriptor.Get(), size, file->claim);
        descriptor.Release();  // the mapping object closes it now
        return AddFileObject(std::move(mapping));
    });
}

namespace winapi {
namespace {

// A mapped and guarded view until it is handed out: dropped (unguarded, unmapped) when it
// is not.
class PendingView {
public:
    PendingView(void* base, std::size_t length) : m_base(base), m_length(length) {}
    ~PendingView() {
        if (m_base == nullptr) return;
        UnguardView(m_base);
        ::munmap(m_base, m_length);
    }
    PendingView(const PendingView&) = delete;
    PendingView& operator=(const PendingView&) = delete;
    void* Release() {
        void* base = m_base;
        m_base = nullptr;
        return base;
    }

private:
    void* m_base;
    std::size_t m_length;
};

}  // namespace
}  // namespace winapi

WINAPI_EXPORT LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                          DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                          SIZE_T dwNumberOfBytesToMap) {
    std::shared_ptr<FileObject> mapping = FindMapping(hFileMappingObject);
    if (mapping == nullptr) return nullptr;
    const auto offset = (static_cast<std::int64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (dwDesiredAccess != FILE_MAP_READ || offset % page != 0 || offset >= mapping->mappingSize ||
        dwNumberOfBytesToMap > static_cast<SIZE_T>(mapping->mappingSize - offset)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t length = dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap
                                                         : static_cast<std::size_t>(mapping->mappingSize - offset);
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Every view is guarded; when all guards are taken the caller reads the file instead.
    if (!GuardView(view, length)) {
        ::munmap(view, length);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return GuardExport<LPVOID>(nullptr, [&]() -> LPVOID {
        PendingView pending(view, length);
        ViewTable& views = Views();
        std::lock_guard<std::mutex> lock(views.mutex);
        views.lengths.emplace(view, length);
        return pending.Release();
    });
}

WINAPI_EXPORT BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    std::size_t length;
    {
        ViewTable& views = Views();
        std::lock_guard<std::mutex> lock(views.mutex);
        auto it = views.lengths.find(lpBaseAddress);
        if (it == views.lengths.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        views.lengths.erase(it);
    }
    const bool lostPage = UnguardView(lpBaseAddress);
    ::munmap(const_cast<void*>(lpBaseAddress), length);
    if (lostPage) {
        // Unmapped all the same; what was read through the view held zeros for file data.
        SetLastError(ERROR_FILE_INVALID);
        return FALSE;
    }
    return TRUE;
}
