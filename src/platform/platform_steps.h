// The platform's start-up step (runtime/engine_steps.h): the display.
#pragma once

#include "platform/display.h"
#include "runtime/engine_steps.h"

namespace gestor {

// PlatformInit, the key bar on the screen's last row, then the engine's
// signal handlers (runtime/interrupt.h) over those the terminal display sets
// up for a sudden end, so that SIGTERM, SIGHUP and Ctrl+C end the run in
// order.
ErrCode DisplayStart();

inline constexpr StepTable kPlatformStepTable =
    StepsWith(kRuntimeStepTable, {{kStepDisplay, {DisplayStart, StepAlways<PlatformDone>}}});

}  // namespace gestor
