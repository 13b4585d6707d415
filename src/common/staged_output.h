// The document or multi-page file of an operation, written under a name of its own beside
// the output and moved over the output only once it is complete, so that a failed write
// leaves whatever stood at the output path as it was.
#pragma once

#include <string>

#include "winapi.h"

namespace zq {

class StagedOutput {
public:
    StagedOutput() = default;
    // Removes the staged file unless it was moved over the output.
    ~StagedOutput() { Discard(); }
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Creates an empty file of a unique name (".<name>.<random>.part") in the folder of
    // `outputPath`, with exclusive creation; false when none can be had there.
    bool Create(const WCHAR* outputPath);
    // The staged file's path; empty before Create and after Commit or Discard.
    const WideString& Path() const { return m_path; }
    // Moves the staged file over the output, written through to disk; false when it cannot
    // be moved, and the staged file is then removed.
    bool Commit();
    // Removes the staged file, if one is left.
    void Discard();

private:
    WideString m_output;
    WideString m_path;
};

}  // namespace zq
