// Runtime foundation lifecycle.
#include "runtime/runtime.h"

#include "runtime/mem_blocks.h"

namespace gestor {

ErrCode RuntimeInit() { return MemInit(); }

void RuntimeDone() { MemDone(); }

}  // namespace gestor
