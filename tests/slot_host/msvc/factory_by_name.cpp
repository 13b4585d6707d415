// The slot host that loads the library by name.
#include "slot_host.h"

PFN_CreateImgFcnvClass HostFactory() { return FactoryByName(); }
