// What every subcommand shares: the library object, failures of path arguments, the
// output types with their options, and the frame of a run that writes.
#pragma once

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "conversion_library.h"
#include "host_paths.h"
#include "output_type.h"
#include "result_text.h"
#include "standard_streams.h"
#include "write_failure.h"

namespace fcnv {

// Runs body(object) with a fresh conversion object; reports a missing library, a path that
// cannot be handed over, and exhausted memory, each as one line with its exit status.
template <typename Body>
int WithLibrary(const char* command, Body body) {
    try {
        ConversionLibrary library;
        if (library.Object() == nullptr) {
            ReportProblem(command, library.Problem());
            return kExitNoLibrary;
        }
        return body(*library.Object());
    } catch (const PathError& error) {
        ReportProblem(command, error.path + ": " + error.reason);
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        ReportProblem(command, "out of memory");
        return kExitFailed;
    }
}

// The options of an output checked against its type and turned into what the library
// takes: the type, the final name, and the type option (JPEG level or TIFF compression).
struct ResolvedFormat {
    OutputTarget target;
    std::int32_t level = 0;       // JPEG level, 0 when --quality was not given
    std::int32_t typeOption = 0;
};

// Empty when the options fit one of the writable types (resolved filled), else the usage error.
std::string ResolveFormat(const OutputOptions& options, const std::vector<ImgFileType>& writable,
                          ResolvedFormat& resolved);

// Where the work of a writing run puts its result, and its private temporary folder.
struct WorkPlace {
    std::string output;   // the file (or, for a folder output, the folder) the library writes
    std::string scratch;  // removed after the run
};

// Where a work's library calls write, for the system's reason of a failed write
// (write_failure.h): the output's private folder, then the temporary folder.
std::vector<WriteSite> WriteSites(const WorkPlace& place, bool folderOutput = false);

using WritingWork = std::function<int(IImgFcnv& object, const WorkPlace& place)>;

// A run that writes output (a file, or with folderOutput the folder that receives files):
// refuses an output that is one of the inputs, has the library write into a private folder
// beside it and moves the result over the output only when the work succeeded, and runs
// the work guarded against interrupts (run_guard.h). Standard output ("-"), a device or a
// FIFO receives the one file the work wrote, written into it.
int RunWriting(const char* command, const std::vector<std::string>& inputs, const std::string& output,
               bool folderOutput, const WritingWork& work);

// Runs body(object, scratch) guarded, with a private temporary folder, for commands that
// only read.
int RunReading(const char* command,
               const std::function<int(IImgFcnv& object, const std::string& scratch)>& body);

// The inputs of a run as the work hands them over: "-" is standard input, read once into a
// file of the private folder and named "standard input" in messages.
struct RunInputs {
    std::vector<std::string> paths;
    std::vector<std::string> labels;
};

// The usage error of inputs that name standard input more than once, or empty.
std::string StandardInputTwice(const std::vector<std::string>& given);

// Empty when every input is ready (inputs filled), else the failure line's text.
std::string TakeInputs(const std::vector<std::string>& given, const std::string& scratch, RunInputs& inputs);

}  // namespace fcnv
