// Fixture for walks, relations and the relational update: a clean runtime,
// variable store, function table and data subsystem over a fresh device
// root, with a movements file whose amounts are totalled per account in an
// accounts file, and an order-lines file with "N_LINE".
//
//   file 1 MOVS   CODE C6, ACCT C4, AMOUNT 2 x 10    key 1 CODE, key 2 ACCT+CODE
//                 relations to CTAS on key 1: 1 by ACCT{1}, 2 by REF$
//   file 2 CTAS   ACCT C4, TOTAL 2 x 12, HITS N 4    key 1 ACCT
//   file 3 LINES  DOC C4, N_LINE N 3, QTY N 4          key 1 DOC+N_LINE
#pragma once

#include <string>

#include "data/data_file.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data_fixture.h"
#include "expr/builtins.h"
#include "expr/eval_text.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/sort_lists.h"
#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"
#include "runtime/str_stack.h"

namespace gestor {

inline constexpr uint8_t kMovs = 1;
inline constexpr uint8_t kCtas = 2;
inline constexpr uint8_t kDocLines = 3;

class RelationsTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASSERT_EQ(DynSet(kDynEnv, kEnvApName, "TSAPP"), kOk);
    ASSERT_EQ(DynSet(kDynEnv, kEnvDataFolders, "\\data"), kOk);
    ASSERT_EQ(Load("01*\\data*01MOVS\r\n"
                   "01       006 CCODE\r\n"
                   "01       004 CACCT\r\n"
                   "01       010 2AMOUNT\r\n"
                   "02*\\data*01CTAS\r\n"
                   "02       004 CACCT\r\n"
                   "02       012 2TOTAL\r\n"
                   "02       004 NHITS\r\n"
                   "03*\\data*01LINES\r\n"
                   "03       004 CDOC\r\n"
                   "03       003 NN_LINE\r\n"
                   "03       004 NQTY\r\n"
                   "31<0001006\r\n"
                   "31<00070040001006\r\n"
                   "32<0001004\r\n"
                   "33<0001007\r\n",
                   "61:2R1K1=ACCT{1}\r\n61:2R2K1=REF$\r\n"),
              kOk);
  }

  // Opens the movements and accounts files, movements current.
  void OpenBoth() {
    ASSERT_EQ(FileOpen(kCtas, kOpenCurrent), kOk);
    ASSERT_EQ(FileOpen(kMovs, kOpenCurrent), kOk);
  }

  // Fills the current record of MOVS.
  static void SetMov(const std::string& code, const std::string& acct, const std::string& amount) {
    EXPECT_FALSE(IsError(FileMove(kMovs, kActNew)));
    EXPECT_EQ(SetField(kMovs, 1, StrOf(code)), kOk);
    EXPECT_EQ(SetField(kMovs, 2, StrOf(acct)), kOk);
    EXPECT_EQ(SetField(kMovs, 3, StrOf(amount)), kOk);
  }

  static std::string Field(uint8_t file, uint16_t field) {
    StackFrame frame;
    return StrTrimBlanks(GetField(file, field, kRecordCurrent)).str();
  }

  // The trimmed field of the record of `file` whose key 1 is `key`, or
  // "<missing>".
  static std::string Lookup(uint8_t file, const std::string& key, uint16_t field) {
    StackFrame frame;
    if (FileFind(file, 1, StrOf(key), 0) != kStatusFound) return "<missing>";
    return Field(file, field);
  }
};

}  // namespace gestor
