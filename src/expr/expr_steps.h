// The expression layer's start-up steps (runtime/engine_steps.h): the
// variable store, then the function table with the built-ins.
#pragma once

#include "base/base_steps.h"
#include "expr/sort_lists.h"
#include "expr/variables.h"

namespace gestor {

// The function table and the built-ins of expressions.
ErrCode FunctionsStart();

inline constexpr StepTable kExprStepTable =
    StepsWith(kBaseStepTable, {{kStepVariables, {VarsInit, StepAlways<VarsDone>}},
                           {kStepFunctions, {FunctionsStart, StepAlways<SortListsDone>}}});

}  // namespace gestor
