// Slots whose operations have not been built yet. Each subsystem removes its block here
// when it defines the slot in its own folder.
#include "frame/img_fcnv.h"

namespace zq {

}  // namespace zq
