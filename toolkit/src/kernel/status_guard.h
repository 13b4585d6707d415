// The mapping of exceptions to statuses at the toolkit's exports: a failed allocation becomes
// LTKIT_ERROR_NO_MEMORY, any other exception LTKIT_FAILURE. Both modules' exports run behind
// it, and the file module calls its codecs through it; the PDF codec maps qpdf's exceptions
// to statuses of its own first (pdf_codec.cpp).
#pragma once

#include <new>

#include "ltkit/status.h"

namespace ltkit {

template <typename Call>
int GuardStatus(Call&& call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return LTKIT_ERROR_NO_MEMORY;
    } catch (...) {
        return LTKIT_FAILURE;
    }
}

}  // namespace ltkit
