// Where the library writes: a private folder inside the output's folder. What it holds is
// moved over the output only once the run succeeded; otherwise the folder goes with
// everything in it and a file that stood under the output's name stays as it was (the
// library deletes its output name on failure: this way that is never the user's file). A
// folder a killed run left is removed by a later run (stale_folders.h).
// What stands under an output's name is rewritten as the system's own tools would, never
// swapped for a file of another kind or other permissions (output_staging_posix.cpp,
// output_staging_windows.cpp).
#pragma once

#include <string>

#include "stale_folders.h"

namespace fcnv {

// Why what stands under an output's name cannot take the output ("Permission denied"),
// or empty when it can or nothing is there. Checked before a run starts and again when
// its result is put in place.
std::string OutputRefusal(const std::string& output);

// Puts a finished file in place under an output's name: moved there when the name is free;
// over an existing file with that file's permissions (and owner and group where the user
// may give them); through a symbolic link into the file it names; written into a character
// device or a FIFO that is being read. Empty on success, else why not; the output stays as
// it was then.
std::string PlaceOutput(const std::string& staged, const std::string& output);

// Where the private folder of an output goes when not beside it: the user's temporary
// folder for an output that is written into (standard output, a device, a FIFO), whose own
// folder need not be writable; empty for beside it.
std::string StagingParentFor(const std::string& output);

class OutputStaging {
public:
    OutputStaging() = default;
    ~OutputStaging() { Discard(); }
    OutputStaging(const OutputStaging&) = delete;
    OutputStaging& operator=(const OutputStaging&) = delete;

    // Makes the private folder inside folder (or inside parent, when given), folder being
    // made first when missing and makeFolder is set. Empty on success, else the system's
    // reason.
    std::string Create(const std::string& folder, bool makeFolder, const std::string& parent = std::string());
    // The private folder, and a name inside it.
    const std::string& Folder() const { return staging_; }
    std::string Staged(const std::string& name) const { return staging_ + "/" + name; }
    // Puts every entry of the private folder in place in the output's folder (PlaceOutput).
    // Empty on success, else what could not be put in place and why.
    std::string Commit();
    // For an output written into (standard output, a device, a FIFO): the one file the work
    // left in the private folder, whatever the library named it, written there. Empty on
    // success, else why not.
    std::string CommitInto(const std::string& output);
    // Removes the private folder with what it holds, and the output's folder when Create
    // made it and it is still empty.
    void Discard();

private:
    std::string target_;
    std::string staging_;
    FolderHold hold_;
    bool madeTarget_ = false;
};

}  // namespace fcnv
