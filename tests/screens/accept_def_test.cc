// Accept definitions: splitting, field parsing and the dialog's screen.
#include "screens/accept_def.h"

#include <string>
#include <vector>

#include "runtime/dyn_strings.h"
#include "runtime/services.h"
#include "screens/screen_def.h"
#include "screens/screen_win.h"
#include "screens_fixture.h"

namespace gestor {
namespace {

// Each label drawn through kSvcWinLabel, stored as "row,col:text".
std::vector<std::string> g_labels;
ErrCode RecordLabel(int16_t row, int16_t col, StrSlice text) {
  g_labels.push_back(std::to_string(row) + "," + std::to_string(col) + ":" + text.str());
  return kOk;
}

// F(n) is the 1-based field of the current screen definition, and Name reads its name from the
// definition's text through At.
class AcceptDefTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    g_labels.clear();
    ServiceRegister<kSvcWinLabel>(RecordLabel);
  }
  void TearDown() override {
    ServiceRegister<kSvcWinLabel>(nullptr);
    ScreensTest::TearDown();
  }
  static const ScreenField& F(uint16_t n) { return ScreenDefCurrent()->fields[n - 1]; }
  static std::string Name(uint16_t n) { return Show(ScreenDefCurrent()->At(F(n).name)); }
};

// Fields and parameters are cut at the first " /" outside quotes. When no ":" appears outside
// quotes, ";" is read as ":".
TEST_F(AcceptDefTest, Split) {
  struct {
    const char* definition;
    const char* fields;
    const char* params;
  } cases[] = {
      {"'A:':'A5' /FD$='_A$'", "'A:':'A5'", "FD$='_A$'"},
      {"'A:':'A5'", "'A:':'A5'", ""},
      {"'a /b':'A5' /X$=1", "'a /b':'A5'", "X$=1"},       // " /" inside quotes does not cut
      {"'A';'A5';X$", "'A':'A5':X$", ""},                 // ";" read as ":" without ":"
      {"'A:';'A5'", "'A:':'A5'", ""},                     // a quoted ":" does not count
      {"'A':'A5';X$", "'A':'A5';X$", ""},
  };
  for (const auto& c : cases) {
    StackFrame frame;
    const AcceptDef s = AcceptDefSplit(StrOf(c.definition));
    EXPECT_EQ(Show(s.fields), c.fields) << c.definition;
    EXPECT_EQ(Show(s.params), c.params) << c.definition;
  }
}

// A field is "'label':'type width'" with optional target, default value and second target.
// "{row,col}" in the label places the label, and /ROW and /COL place the field, while text keeps
// only the part before them. A malformed default gives kErrSyntax.
TEST_F(AcceptDefTest, FieldParts) {
  StackFrame frame;
  AcceptField f = AcceptFieldParse("'Kgs:':'26':_K#:1+1:_K2#", 1);
  EXPECT_EQ(f.status, kOk);
  EXPECT_EQ(Show(f.label), "Kgs:");
  EXPECT_EQ(f.type, '2');
  EXPECT_EQ(f.width, 6);
  EXPECT_EQ(Show(f.target), "_K#");
  EXPECT_EQ(Show(f.default_value), "1+1");
  EXPECT_EQ(Show(f.target2), "_K2#");
  f = AcceptFieldParse("'{3,2}Name:':'A10'/ROW=4/COL=20", 1);
  EXPECT_EQ(Show(f.label), "Name:");
  EXPECT_EQ(f.label_row, 3);
  EXPECT_EQ(f.label_col, 2);
  EXPECT_EQ(f.row, 4);
  EXPECT_EQ(f.col, 20);
  EXPECT_EQ(Show(f.text), "'{3,2}Name:':'A10'");
  f = AcceptFieldParse("'Ok?':'L1'", 1);
  EXPECT_EQ(f.type, 'L');
  EXPECT_EQ(f.width, 1);
  EXPECT_EQ(AcceptFieldParse("'x':1+", 1).status, kErrSyntax);
}

// Without placements, field i goes on row i at the column after the longest label ("Kgs:", 4
// bytes, gives 4), with labels at column 0. Names default to _SCRFn#. The joined labels become the
// screen name in kDynMessages, and ScreenClose frees the definition.
TEST_F(AcceptDefTest, TwoNumericFields) {
  ASSERT_EQ(AcceptScreenBuild("'Kgs:':'26','Tot:':'26'", 0), kOk);
  const ScreenDef* def = ScreenDefCurrent();
  ASSERT_EQ(def->field_count, 2);
  EXPECT_EQ(Show(def->Name()), "Kgs:Tot:");
  for (uint16_t i = 1; i <= 2; i++) {
    EXPECT_EQ(F(i).type, '2');
    EXPECT_EQ(F(i).width, 6);
    EXPECT_EQ(F(i).row, i);
    EXPECT_EQ(F(i).column, 4);
    EXPECT_EQ(F(i).edit_order, i);
  }
  EXPECT_EQ(Name(1), "_SCRF1#");
  EXPECT_EQ(g_labels, (std::vector<std::string>{"1,0:Kgs:", "2,0:Tot:"}));
  EXPECT_EQ(ScreenCounts(kCountInsts), 1);
  EXPECT_EQ(def->use_count, 1);
  EXPECT_EQ(DynCount(kDynDefParams), 0);
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotAcceptName)), "Kgs:Tot:");
  EXPECT_EQ(ScreenClose(kNoScreen), kOk);
  EXPECT_EQ(ScreenCounts(kCountDefs), 0);
}

// FD$ renames fields in order. ASSIGN$ gives each field's assignment. "_SUM#$" lists the fields
// that depend on _SUM#. NOEDIT$ sets the edit order to 0.
TEST_F(AcceptDefTest, ParametersAfterTheSlash) {
  ASSERT_EQ(AcceptScreenBuild(
                "'Kgs:':'26','Tot:':'26' /FD$=\"_SUM#,_TOT#\":ASSIGN$=\",_SUM#+_TOT#\":"
                "_SUM#$=\"_TOT#\":NOEDIT$=\"_TOT#\"",
                0),
            kOk);
  EXPECT_EQ(Name(2), "_TOT#");
  EXPECT_EQ(F(2).edit_order, 0);
  EXPECT_EQ(Show(ScreenDefCurrent()->At(F(1).dependents)), "_TOT#");
  EXPECT_EQ(Show(ScreenDefCurrent()->At(F(2).assignment)), "_SUM#+_TOT#");
}

// The {3,2} label is 5 bytes, putting its field at column 7. The "Age:" label sits before column
// 30, at 26. In one-row mode the fields follow each other from column 2, each width plus one
// apart: 2+5+1=8 and 8+3+1=12, and no labels are drawn.
TEST_F(AcceptDefTest, PlacementsAndOneRow) {
  ASSERT_EQ(AcceptScreenBuild("'{3,2}Name:':'A10','Age:':'N3'/ROW=5/COL=30", 0), kOk);
  EXPECT_EQ(F(1).row, 3);
  EXPECT_EQ(F(1).column, 7);
  EXPECT_EQ(F(2).row, 5);
  EXPECT_EQ(F(2).column, 30);
  EXPECT_EQ(g_labels, (std::vector<std::string>{"3,2:Name:", "5,26:Age:"}));
  EXPECT_EQ(Show(ScreenDefCurrent()->Name()), "NameAge:");

  g_labels.clear();
  ASSERT_EQ(AcceptScreenBuild("'A:':'A5'/ROW=2,'B:':'N3','C:':'A2'", kAcceptOneRow), kOk);
  EXPECT_EQ(F(1).row, 2);
  EXPECT_EQ(F(3).row, 2);
  EXPECT_EQ(F(1).column, 2);
  EXPECT_EQ(F(2).column, 8);
  EXPECT_EQ(F(3).column, 12);
  EXPECT_EQ(ScreenDefCurrent()->bounds_first, 1);
  EXPECT_EQ(ScreenDefCurrent()->bounds_last, 3);
  EXPECT_TRUE(g_labels.empty());
}

// A reference is "NAME{file}" resolved through the loaded dictionary. Position 1 adds "(Desde)" to
// the label, position 2 "(Hasta)", and "<>" "(Distinto de)". An unknown name is a syntax error,
// and so is a lone quoted part. A failed build names the bad field in the incidents and opens no
// screen.
TEST_F(AcceptDefTest, FieldReferences) {
  LoadDictionary();
  StackFrame frame;
  AcceptField f = AcceptFieldParse("CODIGO{1}", 1);
  EXPECT_EQ(f.status, kOk);
  EXPECT_EQ(Show(f.label), "CODIGO(Desde):");
  EXPECT_EQ(f.type, 'C');
  EXPECT_EQ(f.width, 6);
  EXPECT_EQ(f.file, 1);
  EXPECT_EQ(f.file_field, 1);
  f = AcceptFieldParse("NOMBRE{CLIENTES}", 2);
  EXPECT_EQ(Show(f.label), "NOMBRE(Hasta):");
  f = AcceptFieldParse("NOMBRE{1}<>:'A8'", 3);
  EXPECT_EQ(Show(f.label), "NOMBRE(Distinto de):");
  EXPECT_EQ(f.width, 8);
  f = AcceptFieldParse("NOMBRE{1}:'A8'", 3);
  EXPECT_EQ(Show(f.label), "NOMBRE:");
  EXPECT_EQ(AcceptFieldParse("NADA{1}", 1).status, kErrSyntax);
  EXPECT_EQ(AcceptFieldParse("'x'", 1).status, kErrSyntax);   // one part, no reference

  IncidentClear();
  EXPECT_EQ(AcceptScreenBuild("CODIGO{1},NADA{1}", 0), kErrSyntax);
  EXPECT_NE(IncidentText().str().find("NADA{1}"), std::string::npos);
  EXPECT_EQ(ScreenCounts(kCountInsts), 0);
}

// Remembered answers survive only when the new screen name matches the stored one; otherwise they
// are cleared and the new name is stored.
TEST_F(AcceptDefTest, RememberedAnswersFollowTheName) {
  ASSERT_EQ(DynSet(kDynMessages, kDynSlotAcceptName, "A:"), kOk);
  ASSERT_EQ(DynSet(kDynMessages, kDynSlotAcceptValues, "'7'"), kOk);
  ASSERT_EQ(AcceptScreenBuild("'A:':'A5'", 0), kOk);
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotAcceptValues)), "'7'");   // same name: kept
  ASSERT_EQ(AcceptScreenBuild("'B:':'A5'", 0), kOk);
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotAcceptValues)), "");
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotAcceptName)), "B:");
}

}  // namespace
}  // namespace gestor
