// "-" on the command line: standard input as an input, read once into a file of the run's
// private folder, and standard output as an output, which receives the finished file's
// bytes (standard_streams_posix.cpp, standard_streams_windows.cpp).
#pragma once

#include <string>

namespace fcnv {

// The name that stands for standard input or output.
inline bool IsStandardStream(const std::string& path) { return path == "-"; }

// An output as messages name it: "standard output" for "-".
inline std::string OutputName(const std::string& output) {
    return IsStandardStream(output) ? "standard output" : output;
}

// Whether an output is written into rather than made: "-" (standard output), an existing
// character device or FIFO, or a device name of the platform ("/dev/stdout" even when it
// leads to a file; "NUL" on Windows).
bool IsStreamOutput(const std::string& output);

// Writes the staged file into a stream output other than "-", as cp writes into it (a FIFO
// that nothing reads is refused rather than waited on). Empty on success, else why not.
std::string WriteIntoStream(const std::string& staged, const std::string& output);

// Copies everything standard input holds into a new file at path. Empty on success, else
// why not (standard input is a terminal, or the system's reason).
std::string CopyStandardInput(const std::string& path);

// Writes the file's bytes to standard output. Empty on success, else the system's reason.
std::string WriteToStandardOutput(const std::string& path);

}  // namespace fcnv
