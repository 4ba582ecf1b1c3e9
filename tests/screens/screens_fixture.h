// Fixture for the screens subsystem: the data fixture (runtime, variable
// store and data subsystem over a fresh device root) plus the screen tables
// and the environment's data folder set to "\app".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/data_fixture.h"
#include "data/dictionary.h"
#include "expr/evaluator.h"
#include "expr/field_access.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "platform/files.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "screens/screen_def.h"
#include "screens/screens_steps.h"
#include "test_support.h"

namespace gestor {

class ScreensTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    std::filesystem::create_directories(root_ + "/app");
    ErrPendingClear();
    ASSERT_EQ(EngineUp(kScreensStepTable, kStepScreens, kStepScreens), kOk);
    // Environment slot 5: the data (and definition) folder.
    ASSERT_EQ(DynSet(kDynEnv, 5, "\\app"), kOk);
  }
  void TearDown() override {
    EXPECT_EQ(StackMark(), 0) << "entries left on the string stack";
    EXPECT_EQ(EngineDown(kScreensStepTable, kStepScreens, kStepScreens), kOk);
    DataTest::TearDown();
  }

  // Writes `lines` (each ended by CR LF) to \app\<name>.
  void WriteApp(const std::string& name, const std::vector<std::string>& lines) const {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    WriteUnder(root_, "app/" + name, bytes);
  }

  // A dictionary TSDICC.DAT in \app: file 1 CLIENTES (CODIGO C6, NOMBRE
  // A30, ALTA D8), file 2 PEDIDOS (NUMERO N5).
  void LoadDictionary() {
    WriteApp("TSDICC.DAT", {"01*\\app*01CLIENTES", "01       006 CCODIGO", "01       030 ANOMBRE",
                            "01       008 DALTA", "02*\\app*01PEDIDOS", "02       005 NNUMERO"});
    ASSERT_EQ(gestor::LoadDictionary("\\app", "TS", "\\My Documents"), kOk);
    ASSERT_EQ(FileCount(), 2);
  }

  // Sets a variable through the evaluator ("X$='a'").
  static void Run(const std::string& statement) {
    ASSERT_EQ(ExprRun(StrOf(statement)), kOk) << statement;
  }
};

}  // namespace gestor
