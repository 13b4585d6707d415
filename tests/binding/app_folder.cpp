#include "app_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

namespace binding_test {
namespace {

const std::string kBindingDir = ZQ_BINDING_DIR;

// Sets environment variables and the current folder for the host, which inherits them, and
// puts them back when it goes.
class HostSurroundings {
public:
    HostSurroundings(const std::vector<std::string>& environment, const std::string& folder) {
        for (const std::string& entry : environment) {
            // Splits at the first equals sign, so a value may hold more of them: "A=b=c" sets A to
            // "b=c".
            const std::size_t equals = entry.find('=');
            const std::string name = entry.substr(0, equals);
            const char* old = std::getenv(name.c_str());
            // The old value is copied before setenv can invalidate the pointer; nullopt marks a
            // variable that was unset, which is different from one set to empty.
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        std::error_code ignored;
        // Must be read before the change below, or the destructor would return to the wrong
        // folder.
        oldFolder_ = std::filesystem::current_path(ignored);
        std::filesystem::current_path(folder, ignored);
    }
    ~HostSurroundings() {
        std::error_code ignored;
        std::filesystem::current_path(oldFolder_, ignored);
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    HostSurroundings(const HostSurroundings&) = delete;
    HostSurroundings& operator=(const HostSurroundings&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::filesystem::path oldFolder_;
};

}  // namespace

std::string ModuleFile(const std::string& name) { return name + ZQ_MODULE_SUFFIX; }

std::string BinDir() {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    return bin != nullptr ? bin : ".";
}

AppFolder::AppFolder() {
    Copy(kBindingDir + "/" ZQ_BINDING_HOST, ZQ_BINDING_HOST);
    std::error_code ignored;
    // Copy writes contents only, not mode bits, so the host needs its execute permission back.
    std::filesystem::permissions(path_ + "/" ZQ_BINDING_HOST, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add, ignored);
    // The library and what it needs to start (the platform layer, or the compiler's runtime).
    for (const char* file : {ZQ_BINDING_FOLDER_FILES}) Copy(BinDir() + "/" + file, file);
}

void AppFolder::Add(const std::string& standIn, const std::string& moduleName) {
    Copy(StandIn(standIn, moduleName), ModuleFile(moduleName));
}

void AppFolder::AddReal(const std::string& moduleName) {
    Copy(BinDir() + "/" + ModuleFile(moduleName), ModuleFile(moduleName));
}

std::string AppFolder::StandIn(const std::string& standIn, const std::string& moduleName) const {
    return kBindingDir + "/" + standIn + "/" + ModuleFile(moduleName);
}

Lines AppFolder::Run(const std::string& commands, const std::vector<std::string>& environment,
                     const std::string& currentFolder) const {
    std::vector<std::string> all = environment;
    all.push_back("ZQ_STAND_IN_LOG=" + path_ + "/loads.log");
    const std::string folder =
        currentFolder.empty() ? std::filesystem::path(path_).root_path().string() : currentFolder;
    // Must be in place before popen, and lasts until the host has ended.
    const HostSurroundings surroundings(all, folder);
    // The folder's path has no spaces (a scratch folder under the temporary folder).
    const std::string host = std::filesystem::path(path_ + "/" ZQ_BINDING_HOST).make_preferred().string();
    Lines lines;
    if (FILE* pipe = ::popen((host + " " + commands).c_str(), "r")) {
        char line[512];
        // A line longer than 511 characters arrives in pieces, each becoming an entry of its own.
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines.push_back(text);
        }
        // Waits for the host to end; a nonzero exit fails the test, but the lines read so far are
        // still returned.
        EXPECT_EQ(::pclose(pipe), 0) << "host failed";
    }
    return lines;
}

Lines AppFolder::Loads() const {
    // With no log written, the first getline fails and the result is empty.
    std::ifstream in(path_ + "/loads.log");
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void AppFolder::Copy(const std::string& from, const std::string& name) {
    std::ifstream in(from, std::ios::binary);
    // A failed assertion leaves only this function, so the caller carries on with the test marked
    // as failed.
    ASSERT_TRUE(in.good()) << from;
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out << in.rdbuf();
}

}  // namespace binding_test
