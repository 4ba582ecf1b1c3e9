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

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/data.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data/relation_funcs.h"
#include "expr/evaluator.h"
#include "expr/field_access.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/errors.h"
#include "runtime/dyn_strings.h"
#include "test_support.h"

namespace gestor {

inline constexpr uint8_t kMovs = 1;
inline constexpr uint8_t kCtas = 2;
inline constexpr uint8_t kDocLines = 3;

// Field references in expressions, served from the dictionary and the
// record buffers (what the data subsystem installs at start-up).
inline ErrCode TestFieldType(StrSlice ref, char* type) {
  FieldDef f = ParseFieldRef(ref);
  *type = f.status == kOk ? FieldType(f.file, f.number) : 0;
  return f.status;
}
inline StrSlice TestFieldGet(StrSlice ref) {
  FieldDef f = ParseFieldRef(ref);
  if (f.status != kOk) return StrSlice::Err(f.status);
  return GetField(f.file, f.number, kRecordCurrent);
}
inline ErrCode TestFieldSet(StrSlice ref, StrSlice text) { return SetFieldByRef(ref, text); }
inline constexpr FieldAccess kTestFieldAccess = {TestFieldType, TestFieldGet, TestFieldSet};

class RelationsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    char tmpl[] = "/tmp/gestor_rel_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setenv("GESTOR_ROOT", root_.c_str(), 1);
    std::filesystem::create_directories(root_ + "/data");
    ErrNote(2, 0, 0, 0);
    ASSERT_EQ(VarsInit(), kOk);
    FuncTableInit();
    RelationFuncsInit();
    FieldAccessSet(&kTestFieldAccess);
    DataInit();
    // Environment slots 2 (application name) and 5 (data folders).
    ASSERT_EQ(DynSet(kDynEnv, 2, "TSAPP"), kOk);
    ASSERT_EQ(DynSet(kDynEnv, 5, "\\data"), kOk);
    WriteHost("data/TSDICC.DAT",
              "01*\\data*01MOVS\r\n"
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
              "33<0001007\r\n");
    WriteHost("data/TSREL.DAT", "61:2R1K1=ACCT{1}\r\n61:2R2K1=REF$\r\n");
    ASSERT_EQ(LoadDictionary("\\data", "TS", "\\My Documents"), kOk);
  }
  void TearDown() override {
    DataDone();
    FieldAccessSet(nullptr);
    VarsDone();
    std::filesystem::remove_all(root_);
    unsetenv("GESTOR_ROOT");
    RuntimeTest::TearDown();
  }

  void WriteHost(const std::string& rel, const std::string& bytes) const {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
  }

  // Opens the movements and accounts files, movements current.
  void OpenBoth() {
    ASSERT_EQ(FileOpen(kCtas, kOpenCurrent), kOk);
    ASSERT_EQ(FileOpen(kMovs, kOpenCurrent), kOk);
  }

  // Fills the current record of MOVS.
  static void SetMov(const std::string& code, const std::string& acct, const std::string& amount) {
    FileMove(kMovs, kActNew);
    SetField(kMovs, 1, StrOf(code));
    SetField(kMovs, 2, StrOf(acct));
    SetField(kMovs, 3, StrOf(amount));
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

  // "N:<number>", "T:<text>" or "E:<code>".
  static std::string Eval(const std::string& text) {
    StackFrame frame;
    ErrCode rc = ExprEval(StrOf(text));
    if (rc > 1) return "E:" + std::to_string(rc);
    if (rc == 1) return "T:" + Show(StackTop());
    return "N:" + Show(FixedToText(FixedOf(StackTop()), SysVarGet(kSysPrecis)));
  }

  std::string root_;
};

}  // namespace gestor
