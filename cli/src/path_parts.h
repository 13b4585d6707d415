// The parts of a path as the command line gives it (UTF-8), in the platform's spelling: "/"
// separates components on POSIX; on Windows "\" and "/" both do, and a root may be a drive
// ("C:\", or "C:" for that drive's current folder) or a share ("\\server\share\").
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace fcnv {

// The platform's own pieces (path_parts_posix.cpp, path_parts_windows.cpp).
bool IsPathSeparator(char c);
char PreferredSeparator();
// The length of the path's root, separator included ("/" 1; "C:\" 3, "C:" 2,
// "\\server\share\" all of it); 0 for a relative path.
std::size_t PathRootLength(const std::string& path);
// Whether two components (or roots) name the same entry: the same bytes on POSIX; on
// Windows, whatever the case of their letters.
bool SameComponent(const std::string& first, const std::string& second);
// The absolute form of a path, lexically normalised ("." and ".." resolved, repeated
// separators once; on Windows the system's full path name, every separator a backslash).
std::string AbsolutePath(const std::string& path);
// A file opened for reading in binary by its UTF-8 name (errno set on failure), or null.
std::FILE* OpenFileForReading(const std::string& path);

// The folder part of a path: its root for a file right under it, "." for a bare name.
std::string FolderOf(const std::string& path);
// The last component: what follows the last separator, or the root.
std::string NameOf(const std::string& path);
// Why the library cannot take a path that the system names a file by, or empty: on POSIX a
// "\" in a name, which the library reads as a folder separator.
std::string NameTheLibraryMisreads(const std::string& path);

// True when the path ends in a separator (it names a folder).
bool EndsWithSeparator(const std::string& path);

}  // namespace fcnv
