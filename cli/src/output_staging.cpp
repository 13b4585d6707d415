#include "output_staging.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "standard_streams.h"

namespace fcnv {

namespace {

constexpr int kNameAttempts = 100;

std::string RandomTag() {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device source;
    std::string tag;
    for (int i = 0; i < 8; ++i) tag += kDigits[source() % (sizeof kDigits - 1)];
    return tag;
}

}  // namespace

std::string OutputStaging::Create(const std::string& folder, bool makeFolder, const std::string& parent) {
    namespace fs = std::filesystem;
    std::error_code error;
    target_ = folder;
    const fs::path target = fs::u8path(folder);
    if (makeFolder && !fs::exists(target, error)) {
        if (!fs::create_directory(target, error)) return error ? error.message() : "cannot make the folder";
        madeTarget_ = true;
    }
    const fs::path within = parent.empty() ? target : fs::u8path(parent);
    // The private folders that killed runs left here go first.
    RemoveStaleFolders(within.u8string(), ".fcnv-");
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Joined as the platform joins ("C:" and a name give "C:name", that drive's folder).
        const fs::path candidate = within / (".fcnv-" + ProcessTag() + RandomTag());
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
            staging_ = candidate.u8string();
            hold_.Hold(staging_);
            return std::string();
        }
        if (error) return error.message();
    }
    return "no free name for a working folder";
}

std::string OutputStaging::Commit() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator entry(fs::u8path(staging_), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string destination = (fs::u8path(target_) / entry->path().filename()).u8string();
        const std::string problem = PlaceOutput(entry->path().u8string(), destination);
        if (!problem.empty()) return destination + ": " + problem;
    }
    if (error) return target_ + ": " + error.message();
    return std::string();
}

std::string OutputStaging::CommitInto(const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator entry(fs::u8path(staging_), error), end; !error && entry != end;
         entry.increment(error))
        entries.push_back(entry->path());
    if (error) return staging_ + ": " + error.message();
    if (entries.size() != 1)
        return output + ": the work left " + std::to_string(entries.size()) + " files, not one";
    const std::string staged = entries.front().u8string();
    const std::string problem =
        IsStandardStream(output) ? WriteToStandardOutput(staged) : WriteIntoStream(staged, output);
    if (!problem.empty())
        return (IsStandardStream(output) ? std::string("standard output") : output) + ": " + problem;
    return std::string();
}

void OutputStaging::Discard() {
    std::error_code error;
    hold_.Release();
    if (!staging_.empty()) std::filesystem::remove_all(std::filesystem::u8path(staging_), error);
    staging_.clear();
    if (madeTarget_) std::filesystem::remove(std::filesystem::u8path(target_), error);  // only when empty
    madeTarget_ = false;
}

}  // namespace fcnv
