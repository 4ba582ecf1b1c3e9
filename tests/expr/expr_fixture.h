// Fixture for the expression language: a clean runtime with the system
// variables in place and no function handlers.
#pragma once

#include <string>

#include "expr/eval_text.h"
#include "expr/evaluator.h"
#include "expr/expr_steps.h"
#include "expr/field_access.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/errors.h"
#include "runtime/services.h"
#include "test_support.h"

namespace gestor {

class ExprTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ErrPendingClear();
    ASSERT_EQ(EngineUp(kExprStepTable, kStepStreams, kStepFunctions), kOk);
  }
  void TearDown() override {
    EXPECT_EQ(StackMark(), 0) << "entries left on the string stack";
    EXPECT_EQ(EngineDown(kExprStepTable, kStepStreams, kStepFunctions), kOk);
    RuntimeTest::TearDown();
  }

  // Value of a variable read through the store, shown like Eval (eval_text.h).
  static std::string Var(const std::string& name) { return Eval(name); }

  // Field references answered by fakes in place of the dictionary (nulls
  // take them back).
  static void FieldServices(ServiceSignature<kSvcFieldType>::Fn type, ServiceSignature<kSvcFieldGet>::Fn get,
                            ServiceSignature<kSvcFieldSet>::Fn set) {
    ServiceRegister<kSvcFieldType>(type);
    ServiceRegister<kSvcFieldGet>(get);
    ServiceRegister<kSvcFieldSet>(set);
  }
};

}  // namespace gestor
