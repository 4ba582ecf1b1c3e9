// An expression's result as the tests compare it.
#pragma once

#include <string>

#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/variables.h"
#include "runtime/str_stack.h"
#include "test_support.h"

namespace gestor {

// "N:<number>" (shown at the precision _PRECIS), "T:<text>" or "E:<code>";
// the string stack is left as found.
inline std::string Eval(const std::string& text) {
  StackFrame frame;
  const EvalResult r = ExprEval(StrOf(text));
  if (r.code != kOk) return "E:" + std::to_string(r.code);
  if (r.IsText()) return "T:" + Show(StackTop());
  return "N:" + Show(FixedToText(FixedOf(StackTop()), SysVarGet(kSysPrecis)));
}

}  // namespace gestor
