// Runtime foundation lifecycle.
#include "runtime/runtime.h"

#include "runtime/dyn_strings.h"
#include "runtime/hooks.h"
#include "runtime/local_lists.h"
#include "runtime/mem_blocks.h"

namespace gestor {

ErrCode RuntimeInit() {
  ErrCode rc = MemInit();
  if (rc != kOk) return rc;   // 124: already running, leave it be
  rc = DynInit();
  if (rc == kOk) rc = LocalInit();
  if (rc != kOk) RuntimeDone();
  return rc;
}

void RuntimeDone() {
  LocalFree();
  DynDone();
  MemDone();
  HookClear();
}

}  // namespace gestor
