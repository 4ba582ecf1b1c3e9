// The procedure layer's start-up step (runtime/engine_steps.h).
#pragma once

#include "data/data_steps.h"
#include "proc/proc_exec.h"

namespace gestor {

inline constexpr StepTable kProcStepTable =
    StepsWith(kDataStepTable, {{kStepProcedures, {StepAlways<ProcInit>, StepAlways<ProcDone>}}});

}  // namespace gestor
