// The folders a run makes (its temporary folder, the private folder beside an output) carry
// its process id in their names and are held while it runs, so that a later run can remove
// those of a run that was killed before it could clean up (stale_folders_posix.cpp,
// stale_folders_windows.cpp).
#pragma once

#include <string>

namespace fcnv {

// "<process id>-": what follows a folder's prefix ("fcnv-", ".fcnv-") in the names of this run.
std::string ProcessTag();

// Holds a folder of this run while it lives (a lock on POSIX, which a killed process loses),
// so that no other run takes it for stale.
class FolderHold {
public:
    FolderHold() = default;
    ~FolderHold() { Release(); }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    void Hold(const std::string& folder);
    void Release();

private:
    int handle_ = -1;
};

// Removes the folders of parent named prefix, a process id, "-" and more, that belong to the
// user, whose process no longer exists and that no run holds. Quietly keeps what it cannot
// remove.
void RemoveStaleFolders(const std::string& parent, const std::string& prefix);

}  // namespace fcnv
