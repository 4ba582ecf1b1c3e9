// The display's start-up step.
#include "platform/platform_steps.h"

#include "platform/key_bar.h"
#include "runtime/interrupt.h"

namespace gestor {

ErrCode DisplayStart() {
  const ErrCode rc = PlatformInit();
  if (rc != kOk) return rc;
  KeyBarSet(true);
  SignalsInstall();
  return kOk;
}

}  // namespace gestor
