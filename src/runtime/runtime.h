// Runtime foundation lifecycle: the pieces every other subsystem needs,
// built and freed in one documented order.
//
// Init order: memory blocks and StrStack, then the dynamic string groups and
// local lists. Done frees them in the reverse order and empties the hook
// table. Tests call the pair around every case so each starts from a clean
// engine.
#pragma once

#include "runtime/err_codes.h"

namespace gestor {

ErrCode RuntimeInit();
void RuntimeDone();

}  // namespace gestor
