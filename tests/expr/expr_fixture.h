// Fixture for the expression language: a clean runtime with the system
// variables in place and no function handlers.
#pragma once

#include <string>

#include "expr/evaluator.h"
#include "expr/field_access.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/errors.h"
#include "test_support.h"

namespace gestor {

class ExprTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ErrNote(2, 0, 0, 0);
    ASSERT_EQ(EngineUp(kStepStreams, kStepFunctions), kOk);
    FieldAccessSet(nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(StackMark(), 0) << "entries left on the string stack";
    EXPECT_EQ(EngineDown(kStepStreams, kStepFunctions), kOk);
    RuntimeTest::TearDown();
  }

  // "N:<number>", "T:<text>" or "E:<code>"; the stack is left as found.
  static std::string Eval(const std::string& text) {
    StackFrame frame;
    const EvalResult r = ExprEval(StrOf(text));
    if (r.code != kOk) return "E:" + std::to_string(r.code);
    if (r.IsText()) return "T:" + Show(StackTop());
    return "N:" + Show(FixedToText(FixedOf(StackTop()), SysVarGet(kSysPrecis)));
  }

  // Value of a variable read through the store, shown like Eval.
  static std::string Var(const std::string& name) { return Eval(name); }
};

}  // namespace gestor
