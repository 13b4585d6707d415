// What the host can tell about an input before and after the library has tried it: its kind
// from its first bytes, whether it is another name of the output, and why it cannot be read.
#pragma once

#include <string>
#include <vector>

#include "ZqPmFcnv.h"

namespace fcnv {

enum class FileKind { kUnknown, kBmp, kPng, kJpeg, kTiff, kGif, kPdf };

// The kind its signature says; kUnknown for anything else or a file that cannot be read.
FileKind KindOf(const std::string& path);

// Whether two paths name one existing file (device and inode: links and other spellings
// count); false when either does not exist.
bool SameFile(const std::string& first, const std::string& second);

// The first input that is the output, or -1.
int InputThatIsTheOutput(const std::vector<std::string>& inputs, const std::string& output);

// Why a file cannot be opened for reading, as the system says it ("No such file or
// directory"), or that it is a folder; empty when it opens.
std::string UnreadableReason(const std::string& path);

// "label: reason (Operation failed with code: meaning)" for an input the library could not
// describe or load: the system's reason when it does not open, else not an image, not an
// accepted PDF, or damaged (a known signature the library still refused). The label is the
// path unless given ("book.tif, page 3").
std::string InputFailure(const std::string& path, const char* operation, FcnvResult result,
                         const std::string& label = std::string());

// Whether a file that starts as a PDF lacks the end-of-file marker near its end: cut short.
bool PdfCutShort(const std::string& path);

// Whether a failed operation's code points at an input rather than the output: it could not
// be described, loaded or turned into a bitmap.
bool ConcernsInput(FcnvResult result);

}  // namespace fcnv
