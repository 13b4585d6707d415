#include "output/output_among_inputs.h"

#include <optional>
#include <tuple>

namespace zq {
namespace {

using FileIdentity = std::tuple<DWORD, DWORD, DWORD>;

std::optional<FileIdentity> IdentityOf(const WCHAR* path) {
    // No access asked: the handle only names the file, and no share mode is in the way.
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

bool OutputIsAmongInputs(const WCHAR* outputPath, const std::vector<WideString>& inputs) {
    const std::optional<FileIdentity> output = IdentityOf(outputPath);
    if (!output) return false;
    for (const WideString& input : inputs) {
        if (IdentityOf(input.c_str()) == output) return true;
    }
    return false;
}

}  // namespace zq
