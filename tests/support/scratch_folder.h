// A folder of a test's (or benchmark's) own under the temporary folder, removed with
// everything in it when the owner goes.
#pragma once

#include <string>

namespace zqsupport {

class ScratchFolder {
public:
    // Makes <temporary folder>/<prefix>-XXXXXX (under `base` instead when one is given);
    // Made() says whether that worked.
    explicit ScratchFolder(const std::string& prefix, const std::string& base = std::string());
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }  // empty when the folder could not be made
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Leaves the folder in place when the owner goes (to look at a failing case's files).
    void Keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

}  // namespace zqsupport
