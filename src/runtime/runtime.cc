// Runtime foundation lifecycle.
#include "runtime/runtime.h"

#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/local_lists.h"
#include "runtime/mem_blocks.h"
#include "runtime/messages.h"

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
  LangDone();
  DynDone();
  MemDone();
  HookClear();
  ErrPendingClear();   // the next run starts without a pending error
}

}  // namespace gestor
