// A run that an interrupt cannot leave half done: the work runs in a child process with a
// private temporary folder; SIGINT, SIGTERM and SIGHUP stop it, and then nothing the run made
// remains and nothing is moved over an existing output.
#pragma once

#include <functional>
#include <string>

namespace fcnv {

// From here on SIGINT, SIGTERM and SIGHUP (those not ignored at start) wait for RunGuarded
// instead of ending the program: called before anything is created on disk.
void HoldStopSignals();

// The work gets the private temporary folder (also the library's: TMPDIR points there) and
// returns the exit status. commit, when given, runs here after the work succeeded and before
// anything else is cleaned up; it returns an empty text or why it failed. The folder is
// removed whatever happened. Returns the work's status, 1 when commit failed, or 128 plus
// the signal that ended the run.
int RunGuarded(const char* command, const std::function<int(const std::string& scratch)>& work,
               const std::function<std::string()>& commit = nullptr);

// For tests: hook runs where RunGuarded, the work done, last looks for a stop before it
// commits (a stop that arrives there must still leave the output as it was).
void SetBeforeCommitHook(void (*hook)());

}  // namespace fcnv
