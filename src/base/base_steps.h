// The base layer's start-up step (runtime/engine_steps.h): the stream table.
#pragma once

#include "base/streams.h"
#include "platform/platform_steps.h"

namespace gestor {

inline constexpr StepTable kBaseStepTable =
    StepsWith(kPlatformStepTable, {{kStepStreams, {StepAlways<StreamsInit>, StepAlways<StreamsDone>}}});

}  // namespace gestor
