// Where the library writes: a private folder inside the output's folder. What it holds is
// moved over the output only once the run succeeded; otherwise the folder goes with
// everything in it and a file that stood under the output's name stays as it was (the
// library deletes its output name on failure: this way that is never the user's file).
#pragma once

#include <string>

namespace fcnv {

class OutputStaging {
public:
    OutputStaging() = default;
    ~OutputStaging() { Discard(); }
    OutputStaging(const OutputStaging&) = delete;
    OutputStaging& operator=(const OutputStaging&) = delete;

    // Makes the private folder inside folder, which is made first when missing and
    // makeFolder is set. Empty on success, else the system's reason.
    std::string Create(const std::string& folder, bool makeFolder);
    // The private folder, and a name inside it.
    const std::string& Folder() const { return staging_; }
    std::string Staged(const std::string& name) const { return staging_ + "/" + name; }
    // Moves every entry of the private folder into the output's folder, replacing files of
    // the same names. Empty on success, else what could not be moved and why.
    std::string Commit();
    // Removes the private folder with what it holds, and the output's folder when Create
    // made it and it is still empty.
    void Discard();

private:
    std::string target_;
    std::string staging_;
    bool madeTarget_ = false;
};

}  // namespace fcnv
