// The expression layer's start-up steps.
#include "expr/expr_steps.h"

#include "expr/builtins.h"
#include "expr/functions.h"

namespace gestor {

ErrCode FunctionsStart() {
  FuncTableInit();
  BuiltinsInit();
  return kOk;
}

}  // namespace gestor
