// LoadImageW for BMP files: the file is parsed and decoded by the shared DIB reader and
// becomes a GDI bitmap. Other image types, resources and resizing are not supported.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "error_map.h"
#include "export_guard.h"
#include "file_handles.h"
#include "gdi_objects.h"
#include "native_path.h"
#include "unique_fd.h"
#include "winapi/kernel.h"
#include "winapi/user.h"
#include "zqdib/dib.h"

namespace {

// The whole file; false with the last error set. Files larger than any DIB we accept are
// refused before reading.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data) {
    // A FIFO or device is refused without blocking on it.
    const winapi::UniqueFd fd(winapi::OpenRegularFile(path, O_RDONLY, 0));
    if (fd.Get() < 0) {
        winapi::SetLastErrorFromErrno();
        return false;
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) {
        winapi::SetLastErrorFromErrno();
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > zqdib::kMaxDibBytes + 65536) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd.Get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) winapi::SetLastErrorFromErrno();
            else SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

WINAPI_EXPORT HANDLE WINAPI LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy,
                                       UINT fuLoad) {
    if (type != IMAGE_BITMAP || (fuLoad & LR_LOADFROMFILE) == 0 || cx != 0 || cy != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return winapi::GuardExport<HANDLE>(nullptr, [&]() -> HANDLE {
        std::string path;
        if (!winapi::ToNativePath(name, path)) return nullptr;
        std::vector<std::uint8_t> data;
        if (!ReadWholeFile(path, data)) return nullptr;
        zqdib::DibDescription desc;
        if (zqdib::ParseBmpFile(data.data(), data.size(), &desc) != zqdib::Status::Ok) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
        auto lock = winapi::LockGdi();
        std::shared_ptr<winapi::BitmapObject> bitmap =
            winapi::MakeBitmap(desc, data.data() + desc.bitsOffset, desc.bitsSize,
                               (fuLoad & LR_MONOCHROME) != 0, (fuLoad & LR_CREATEDIBSECTION) != 0);
        if (!bitmap) return nullptr;
        return winapi::AddGdiObject(std::move(bitmap));
    });
}
