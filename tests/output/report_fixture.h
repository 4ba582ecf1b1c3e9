// Fixture for the report engine: a data file of articles over a fresh
// device root, the output devices, and helpers that load a template into
// group 8 and print it to a file device whose text is read back.
//
//   file 1 ITEMS  CODE C4, FAM A2, NAME A10, QTY 2 x 8   key 1 CODE, key 2 FAM+CODE
//   A001 FA Tornillo 10.00 / A002 FA Tuerca 5.50 / B001 FB Clavo 2.00 /
//   B002 FB Arandela 1.25 / B003 FB Perno 3.00
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/record_actions.h"
#include "data/data_file.h"
#include "data/data_fixture.h"
#include "data/record_buffer.h"
#include "expr/variables.h"
#include "output/devices.h"
#include "output/output_steps.h"
#include "output/report_engine.h"
#include "output/report_progress.h"
#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"
#include "runtime/str_stack.h"

namespace gestor {

inline constexpr uint8_t kItems = 1;

class ReportTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASSERT_EQ(EngineUp(kOutputStepTable, kStepProcedures, kStepDevices), kOk);
    ASSERT_EQ(DynSet(kDynEnv, kEnvApName, "TSAPP"), kOk);
    ASSERT_EQ(DynSet(kDynEnv, kEnvDataFolders, "\\data"), kOk);
    ASSERT_EQ(Load("01*\\data*01ITEMS\r\n"
                   "01       004 CCODE\r\n"
                   "01       002 AFAM\r\n"
                   "01       010 ANAME\r\n"
                   "01       008 2QTY\r\n"
                   "31<0001004\r\n"
                   "31<00050020001004\r\n"),
              kOk);
    ASSERT_EQ(FileOpen(kItems, kOpenCurrent), kOk);
    for (auto [code, fam, name, qty] : std::vector<std::array<const char*, 4>>{
             {"A001", "FA", "Tornillo", "10.00"},
             {"A002", "FA", "Tuerca", "5.50"},
             {"B001", "FB", "Clavo", "2.00"},
             {"B002", "FB", "Arandela", "1.25"},
             {"B003", "FB", "Perno", "3.00"}}) {
      EXPECT_FALSE(IsError(FileMove(kItems, kActNew)));
      EXPECT_EQ(SetField(kItems, 1, StrOf(std::string(code))), kOk);
      EXPECT_EQ(SetField(kItems, 2, StrOf(std::string(fam))), kOk);
      EXPECT_EQ(SetField(kItems, 3, StrOf(std::string(name))), kOk);
      EXPECT_EQ(SetField(kItems, 4, StrOf(std::string(qty))), kOk);
      ASSERT_EQ(FileInsert(kItems), kOk);
    }
    ASSERT_EQ(AccumEnsure(), kOk);
  }
  void TearDown() override {
    EXPECT_EQ(StackMark(), 0) << "entries left on the string stack";
    EXPECT_EQ(DynTruncate(kDynProcTables, 0), kOk);
    ProgressClockSet(nullptr);
    EXPECT_EQ(EngineDown(kOutputStepTable, kStepProcedures, kStepDevices), kOk);
    DataTest::TearDown();
  }

  static void Template(const std::vector<std::string>& lines) {
    EXPECT_EQ(DynTruncate(kDynProcTables, 0), kOk);
    for (const std::string& l : lines) ASSERT_EQ(DynPush(kDynProcTables, StrOf(l)), kOk);
  }

  // Prints the template once from the record whose key 1 starts with
  // `from` to the device `spec` (a file under the root), then gives the
  // file's text; the run's result goes to *rc.
  std::string Print(const std::string& spec, const std::string& from, ErrCode* rc,
                    const std::string& break_key = "", const std::string& progress = "NONE") {
    StackFrame frame;
    DeviceCtl dev;
    EXPECT_EQ(DeviceOpen(StrOf(spec), &dev), kOk);
    SelectKey(kItems, 1);
    EXPECT_LE(FileFind(kItems, 1, StrOf(from), kFindReadNext), kStatusBefore);
    ReportState st;
    st.device = &dev;
    st.first = 0;
    st.last = DynCount(kDynProcTables);
    st.break_key = StrOf(break_key);
    st.progress_mode = StrOf(progress);
    *rc = ReportRun(&st);
    EXPECT_EQ(DeviceClose(&dev), *rc == kOk ? kOk : ErrCode{dev.status});
    return ReadHost("out.txt");
  }

  static double Accum(uint16_t n) {
    StackFrame frame;
    const int16_t sub = static_cast<int16_t>(n);
    const StrSlice e = ArrayElem(ArrayFindSlot(), &sub, 1);
    return static_cast<double>(FixedOf(e)) / 100.0;
  }
  static uint16_t ArrayFindSlot() { return VarFind("_#(").slot; }
};

}  // namespace gestor
