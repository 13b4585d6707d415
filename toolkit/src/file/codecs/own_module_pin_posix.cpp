// Kept state on POSIX: the leak checker of sanitizer builds is told that the kept documents
// are meant to live for the process's life (it asks nothing of other builds). Unlike
// Windows, the module is not pinned here: the loader's no-delete flag on a module that a
// sanitizer build tracks leaves its leak checker unable to finish.
#include "file/codecs/own_module_pin.h"

extern "C" void __lsan_ignore_object(const void* pointer) __attribute__((weak));

namespace ltkit {

void KeepForProcessLife(const void* kept) {
    if (__lsan_ignore_object != nullptr) __lsan_ignore_object(kept);
}

}  // namespace ltkit
