// The slot host linked against the package's import library: the factory is the header's
// CreateImgFcnvClass, which the loader binds when it starts the host.
#include "slot_host.h"

PFN_CreateImgFcnvClass HostFactory() { return &CreateImgFcnvClass; }
