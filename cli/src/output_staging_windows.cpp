// Outputs on Windows: a file under the output's name is replaced by the finished one, which
// the system refuses for a read-only file, as it refuses any other write to it.
#include <filesystem>
#include <system_error>

#include "output_staging.h"
#include "standard_streams.h"

namespace fcnv {

std::string OutputRefusal(const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(fs::u8path(output), error);
    if (error || !fs::is_regular_file(status)) return std::string();
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) return "Permission denied";
    return std::string();
}

std::string StagingParentFor(const std::string& output) {
    if (!IsStreamOutput(output)) return std::string();
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::string() : temporary.u8string();
}

std::string PlaceOutput(const std::string& staged, const std::string& output) {
    const std::string refusal = OutputRefusal(output);
    if (!refusal.empty()) return refusal;
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(staged), std::filesystem::u8path(output), error);
    if (error) return "cannot move the result into place: " + error.message();
    return std::string();
}

}  // namespace fcnv
