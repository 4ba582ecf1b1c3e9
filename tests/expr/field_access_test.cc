// Data-field operands and assignments through the dictionary's services.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "expr_fixture.h"

namespace gestor {
namespace {

// A tiny record: NAME{1} text, QTY{1} number, CODE{1} "P" (shown as typed).
std::map<std::string, std::string> g_record;

ErrCode FakeType(StrSlice ref, char* type) {
  const std::string r = ref.str();
  if (r == "NAME{1}") *type = 'A';
  else if (r == "QTY{1}") *type = '2';
  else if (r == "CODE{1}") *type = 'P';
  else return kErrBadFileNumber;
  return kOk;
}
StrSlice FakeGet(StrSlice ref) { return StrCopy(StrOf(g_record[ref.str()])); }
ErrCode FakeSet(StrSlice ref, StrSlice text) {
  g_record[ref.str()] = text.str();
  return kOk;
}

class FieldTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    g_record = {{"NAME{1}", "ACME      "}, {"QTY{1}", "   12.50"}, {"CODE{1}", "7"}};
    FieldServices(FakeType, FakeGet, FakeSet);
  }
  void TearDown() override {
    FieldServices(nullptr, nullptr, nullptr);
    ExprTest::TearDown();
  }
};

TEST_F(FieldTest, KindsAndValues) {
  ParseState st = ExprStateOver("NAME{1}+");
  ExprToken(&st);
  EXPECT_EQ(st.kind, kOpdTextField);
  st = ExprStateOver("QTY{1}");
  ExprToken(&st);
  EXPECT_EQ(st.kind, kOpdNumField);
  EXPECT_EQ(Eval("NAME{1}"), "T:ACME      ");
  EXPECT_EQ(Eval("QTY{1}*2"), "N:25");
  // A text beside a numeric field on the left is read as a number.
  EXPECT_EQ(Eval("CODE{1}+1"), "N:8");
  EXPECT_EQ(Eval("CODE{1}+'2'"), "T:72");
  EXPECT_EQ(Eval("1+CODE{1}"), "E:128");
  EXPECT_EQ(Eval("BAD{9}"), "E:151");
}

TEST_F(FieldTest, AssignmentsFormatNumbers) {
  EXPECT_EQ(Eval("QTY{1}=3/4"), "N:0.75");
  EXPECT_EQ(g_record["QTY{1}"], "0.75");
  EXPECT_EQ(Eval("NAME{1}='Z'+'Y'"), "T:ZY");
  EXPECT_EQ(g_record["NAME{1}"], "ZY");
}

TEST_F(ExprTest, FieldsWithoutADictionaryFail) {
  EXPECT_EQ(Eval("NAME{1}"), "E:163");
}

}  // namespace
}  // namespace gestor
