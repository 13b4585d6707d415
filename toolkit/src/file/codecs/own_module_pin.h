// State of the file module that lives for the process's life (the kept parsed documents):
// on Windows the module is pinned once it holds such state, so that a host freeing it cannot
// strand it; on POSIX a sanitizer build's leak checker is told it is meant to stay.
#pragma once

namespace ltkit {

// Called once, with the object that holds the state.
void KeepForProcessLife(const void* kept);

}  // namespace ltkit
