// The display's start-up step.
#include "platform/platform_steps.h"

#include "runtime/interrupt.h"

namespace gestor {

ErrCode DisplayStart() {
  const ErrCode rc = PlatformInit();
  if (rc == kOk) SignalsInstall();
  return rc;
}

}  // namespace gestor
