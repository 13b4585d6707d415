#include "xps/xps_print.h"

namespace zq {

// The spooler may still be writing the job's file when EndDoc returns.
bool PrinterFinishesFileAtEndDoc() { return false; }

}  // namespace zq
