#include "write_failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "path_parts.h"
#include "result_text.h"

namespace fcnv {

namespace {

constexpr std::uintmax_t kLeastFreeSpace = 1 << 20;

// Why a file of that name cannot be made in the folder, or empty when it can (it is
// removed again).
std::string CreationReason(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path probe = fs::u8path(folder) / fs::u8path(name + ".fcnv-probe");
    std::error_code error;
    if (fs::exists(probe, error)) return std::string();
    errno = 0;
    {
        std::ofstream file(probe, std::ios::binary);
        if (!file) return errno != 0 ? std::strerror(errno) : std::string();
    }
    fs::remove(probe, error);
    return std::string();
}

}  // namespace

std::string SystemReasonForWrite(const std::vector<WriteSite>& sites, const std::string& name,
                                 std::uintmax_t needed) {
    const std::uintmax_t least = needed > kLeastFreeSpace ? needed : kLeastFreeSpace;
    for (const WriteSite& site : sites) {
        if (site.folder.empty()) continue;
        const std::string where = site.label.empty() ? std::string() : site.label + ": ";
        std::error_code error;
        const std::filesystem::space_info space =
            std::filesystem::space(std::filesystem::u8path(site.folder), error);
        if (!error && space.available < least) return where + std::strerror(ENOSPC);
        const std::string reason = CreationReason(site.folder, name);
        if (!reason.empty()) return where + reason;
    }
    return std::string();
}

std::uintmax_t InputBytes(const std::vector<std::string>& inputs) {
    std::uintmax_t total = 0;
    for (const std::string& input : inputs) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(input), error);
        if (!error) total += size;
    }
    return total;
}

std::string OutputFailure(const std::string& output, const char* operation, FcnvResult result,
                          const std::vector<WriteSite>& sites, std::uintmax_t needed) {
    const std::string failure = FailureText(operation, result);
    const std::string reason = SystemReasonForWrite(sites, NameOf(output), needed);
    return output + ": " + (reason.empty() ? failure : reason + " (" + failure + ")");
}

}  // namespace fcnv
