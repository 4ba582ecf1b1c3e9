// The data layer's start-up step (runtime/engine_steps.h).
#pragma once

#include "data/data.h"
#include "expr/expr_steps.h"

namespace gestor {

inline constexpr StepTable kDataStepTable = StepsWith(kExprStepTable, {{kStepData, {StepAlways<DataInit>, DataDone}}});

}  // namespace gestor
