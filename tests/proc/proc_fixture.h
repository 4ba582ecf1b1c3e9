// Fixture for the procedure interpreter: a clean engine over a temporary
// device root whose "\data" folder is the data folder list, with the
// built-in functions and the procedure runner registered.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "base/environment.h"
#include "data/data_fixture.h"
#include "expr/builtins.h"
#include "expr/eval_text.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "proc/proc_exec.h"
#include "proc/proc_loader.h"
#include "proc/proc_steps.h"
#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"

namespace gestor {

class ProcTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ErrPendingClear();
    ASSERT_EQ(EngineUp(kProcStepTable, kStepProcedures, kStepProcedures), kOk);
    ASSERT_EQ(EnvSet(kEnvDataFolders, "\\data"), kOk);
  }
  void TearDown() override {
    while (ProcCount() != 0) EXPECT_EQ(ProcUnload(static_cast<uint16_t>(ProcCount() - 1)), kOk);
    EXPECT_EQ(StackMark(), 0) << "entries left on the string stack";
    EXPECT_EQ(EngineDown(kProcStepTable, kStepProcedures, kStepProcedures), kOk);
    DataTest::TearDown();
  }

  // Writes a procedure file into \data, lines ended by CR LF.
  void WriteProc(const std::string& name, const std::vector<std::string>& lines) const {
    WriteHost("data/" + name, Lines(lines));
  }
};

}  // namespace gestor
