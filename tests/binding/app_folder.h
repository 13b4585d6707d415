// An application folder of a binding test: the host, the library (with what it needs to start)
// and a chosen set of stand-in or real modules. The host runs there in a process of its own.
#pragma once

#include <string>
#include <vector>

#include "scratch_folder.h"

namespace binding_test {

using Lines = std::vector<std::string>;

// A module's file name on this system ("Ltfil15u" -> Ltfil15u.so or Ltfil15u.dll).
std::string ModuleFile(const std::string& name);
// The output folder of the build (the real modules).
std::string BinDir();

class AppFolder {
public:
    AppFolder();

    // Places a stand-in module (by its target name) in the folder.
    void Add(const std::string& standIn, const std::string& moduleName);
    // Places one of the real modules of the output folder in the application folder.
    void AddReal(const std::string& moduleName);
    // Where the stand-in module of a target was built.
    std::string StandIn(const std::string& standIn, const std::string& moduleName) const;
    const std::string& Path() const { return path_; }

    // Runs the host with the commands, with the environment variables set ("NAME=value"
    // each) and in the current folder given (the root when empty); returns its output lines.
    Lines Run(const std::string& commands, const std::vector<std::string>& environment = {},
              const std::string& currentFolder = "") const;
    // The stand-ins' record of the modules loaded and the writer calls made.
    Lines Loads() const;

private:
    void Copy(const std::string& from, const std::string& name);

    zqsupport::ScratchFolder scratch_{"zq-binding"};
    std::string path_ = scratch_.Path();
};

}  // namespace binding_test
