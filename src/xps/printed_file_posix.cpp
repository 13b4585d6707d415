#include "xps/xps_print.h"

namespace zq {

// The platform layer's XPS writer renames its finished package over the job's file at EndDoc.
bool PrinterFinishesFileAtEndDoc() { return true; }

}  // namespace zq
