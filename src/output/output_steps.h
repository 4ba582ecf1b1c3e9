// The output layer's start-up step (runtime/engine_steps.h): the devices.
#pragma once

#include "output/devices.h"
#include "proc/proc_steps.h"

namespace gestor {

inline constexpr StepTable kOutputStepTable =
    StepsWith(kProcStepTable, {{kStepDevices, {StepAlways<DevicesInit>, StepAlways<DevicesDone>}}});

}  // namespace gestor
