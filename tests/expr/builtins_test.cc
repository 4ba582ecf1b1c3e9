// The built-in functions through the evaluator.
#include "expr/builtins.h"

#include <string>

#include "expr/sort_lists.h"
#include "expr_fixture.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"

namespace gestor {
namespace {

// A single evaluator check: the expression and Eval's result, with "T:" before text, "N:" before a
// number, or "E:" and the error code.
struct EvalCase {
  const char* expr;
  const char* want;
};

class BuiltinTest : public ExprTest {
 protected:
  // The cases are taken by array reference so N is their count; every case runs even after one
  // fails, and each mismatch is reported with its expression.
  template <size_t N>
  void ExpectAll(const EvalCase (&cases)[N]) {
    for (const EvalCase& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  }
};

TEST_F(BuiltinTest, ListAndTextFunctions) {
  // Arguments are separated by ';'. FN$PARM picks the n-th comma-separated item, or splits on the
  // character code given third (59 is ';'); an index of 0 or past the end gives empty text.
  // FN#PARM counts items, gives an item's 1-based position, maps it to the same place in a third
  // list ('B' gives 20), or with ranges returns the range that holds the value (7 lies in 6-9, the
  // 2nd).
  const EvalCase cases[] = {
      {"FN$PARM('a,b,c';2)", "T:b"},
      {"FN$PARM('a;b';2;59)", "T:b"},
      {"FN$PARM('a,b')", "T:"},
      {"FN$PARM('a,b';0)", "T:"},
      {"FN$PARM('a,b';3)", "T:"},
      {"FN#PARM('a,b,c')", "N:3"},
      {"FN#PARM('a,b,c';'c')", "N:3"},
      {"FN#PARM('a,b,c';'x')", "N:0"},
      {"FN#PARM('A,B';'B';'10,20')", "N:20"},
      {"FN#PARM('1-5,6-9';'7';0)", "N:2"},
      {"FN#PARM('1-5,6-9';12;0)", "N:0"},
      {"FN$MIDS('abcdef';2;3)", "T:bcd"},
      {"FN$MIDS('abcdef';-2)", "T:ef"},
      {"FN$MIDS('abcdef')", "T:f"},
      {"FN$CHRS(65;3)", "T:AAA"},
      {"FN$CHRS('ab';2)", "T:abab"},
      {"FN$TRIM(' x ')", "T:x"},
      {"FN$TRIM(' ab ';'FIT')", "T:AB"},
      {"FN$TRIM(12.5)", "T:12.5"},
      {"FN$TRIM('x';'NONE')", "E:147"},
      {"ENVELOP$('x')", "T:'x'"},
      {"ENVELOP$('x';40)", "T:(x)"},
      {"FN#SLEN('abcd')", "N:4"},
      {"FN#SLEN(5)", "E:128"},
      {"FN$CHNG('abc';'UCASE')", "T:ABC"},
      {"FN$CHNG('a-b';'-';'+')", "T:a+b"},
      {"FN$CHNG('a1b2';'FILTER';'0123456789')", "T:12"},
      {"FN$MASK('#,##0.00';1234.5)", "T:1,234.50"},
      {"FN$MASK('#,##0.00';'5')", "T:    5.00"},
      {"EXP$('$1_+$2_';A;B+1)", "T:A+B+1"},
      {"FN$PARM()", "E:147"},
      {"FN$MIDS('a';'b')", "E:128"},
      {"FN$PARM(;2)", "E:128"},
  };
  ExpectAll(cases);
  // Through a variable, 'FIT' strips both the blanks and the quotes around ab.
  ASSERT_EQ(Eval("X$=\" 'ab' \""), "T: 'ab' ");
  EXPECT_EQ(Eval("FN$TRIM(X$;'FIT')"), "T:ab");
}

TEST_F(BuiltinTest, ConditionalEvaluationIsLazy) {
  // A nonzero first argument picks the second argument and zero picks the third; a missing branch
  // gives 0 or empty text, and with four arguments zero falls to the last one. A text branch in
  // CHK# is error 125.
  const EvalCase cases[] = {
      {"CHK#(1;10;20)", "N:10"},
      {"CHK#(0;10;20)", "N:20"},
      {"CHK#(0;10)", "N:0"},
      {"CHK$(0;'a')", "T:"},
      {"CHK$(1;'a';'b')", "T:a"},
      {"CHK$(1;;'b')", "T:"},
      {"CHK#(0;1;2;3)", "N:3"},
      {"CHK#(1;'a')", "E:125"},
      {"CHK#(1)", "E:147"},
  };
  ExpectAll(cases);
  // Assignments sit in the branch that is not chosen; A staying 5 proves that branch is never
  // evaluated.
  ASSERT_EQ(Eval("A=5"), "N:5");
  EXPECT_EQ(Eval("CHK#(0;A=1;20)"), "N:20");
  EXPECT_EQ(Var("A"), "N:5");
  EXPECT_EQ(Eval("CHK#(1;10;A=1)"), "N:10");
  EXPECT_EQ(Var("A"), "N:5");
}

TEST_F(BuiltinTest, SumLoops) {
  EXPECT_EQ(Eval("FN#ACUM(I;I;1;4)"), "N:10");
  EXPECT_EQ(Var("I"), "N:5");
  EXPECT_EQ(Eval("FN#ACUM((I*2);(I);(1);(3))"), "N:12");
  ASSERT_EQ(Eval("J=0"), "N:0");
  EXPECT_EQ(Eval("FN#ACUM(J=J+1;J<3)"), "N:6");  // 1 + 2 + 3
  ASSERT_EQ(Eval("J=0"), "N:0");
  EXPECT_EQ(Eval("FN#ACUM(J=J+1;1;J<2)"), "N:3");
  EXPECT_EQ(Eval("FN#ACUM(1;0)"), "N:0");
  EXPECT_EQ(Eval("FN#ACUM(I;X#;1;4)"), "E:147");  // the counter must be an integer variable
  EXPECT_EQ(Eval("FN#ACUM(I)"), "E:147");
}

TEST_F(BuiltinTest, Accumulators) {
  // Accumulators start at 0, so this gives 0+2.5. _#(1;2) reaches accumulator 3 as index 1 plus
  // offset 2.
  ASSERT_EQ(Eval("_#(3)=_#(3)+2.5"), "N:2.5");
  EXPECT_EQ(Eval("_#(3)"), "N:2.5");
  EXPECT_EQ(Eval("_#(1;2)"), "N:2.5");
  // _ACUMX$ names the accumulators from 0: TOTAL is 1 and TAX is 2, so 'TAX';1 reads accumulator
  // 3. An unknown name reads 0.
  ASSERT_EQ(Eval("_ACUMX$='NET,TOTAL,TAX'"), "T:NET,TOTAL,TAX");
  ASSERT_EQ(Eval("_#(1)=7"), "N:7");
  EXPECT_EQ(Eval("_#('TOTAL')"), "N:7");
  EXPECT_EQ(Eval("_#('TAX';1)"), "N:2.5");
  EXPECT_EQ(Eval("_#('NOPE')"), "N:0");
  ASSERT_EQ(Eval("_#(256)=1"), "N:1");
  // 'CLS' with 0;2 clears accumulators 2 and above, including 256, while 1 keeps 7; 'CLS' alone
  // also clears 1.
  EXPECT_EQ(Eval("_#('CLS';0;2)"), "N:0");  // from 2 to the end
  EXPECT_EQ(Eval("_#(1)"), "N:7");
  EXPECT_EQ(Eval("_#(3)"), "N:0");
  EXPECT_EQ(Eval("_#(256)"), "N:0");
  EXPECT_EQ(Eval("_#('CLS')"), "N:0");
  EXPECT_EQ(Eval("_#(1)"), "N:0");
}

TEST_F(BuiltinTest, ValuesAndDates) {
  // 'D' reads a date as a yyyymmdd value. A number adds days: 05/03/2024 + 30 is 04/04/2024. A
  // date gives the days between: 366 across the leap year 2024. 'M' adds months: 31 January + 1
  // runs past February's 29 days to 2 March. From November 2023 to March 2024 is 4 months. TIME$
  // counts seconds: 45296.789 is 12 h, 34 min, 56.789 s.
  const EvalCase cases[] = {
      {"FN#VALN('1,234.50')", "N:1234.5"},
      {"FN#VALN('20240305';'V')", "N:20240305"},
      {"FN#VALN('05/03/2024';'D')", "N:20240305"},  // no base: the date value
      {"FN#VALN('05/03/2024';'D';30)", "N:20240404"},
      {"FN#VALN('20240131';'M';1)", "N:20240302"},
      {"FN#VALN('20240315';'M';20231115)", "N:4"},
      {"FN#VALN('20250101';'D';'01/01/2024')", "N:366"},
      {"FN#VALN('x';'Q')", "E:147"},
      {"FN$DATE('20240305';2)", "T:05-03-2024"},
      {"FN$DATE('5/3/2024';1)", "T:05-03-24"},
      {"FN$DATE(20240305;3)", "T:Mar 2024"},
      {"TIME$('45296.789';7)", "T:12:34:56.789"},
      {"TIME$(3600;1)", "T:01:00"},  // a number counts seconds
      {"TIME$('1:02';3)", "T:00:01:02"},
  };
  ExpectAll(cases);
}

TEST_F(BuiltinTest, SortedLists) {
  const EvalCase cases[] = {
      {"SORT$('b,c,a')", "T:a,b,c"},
      {"SORT$('b,c,a';2)", "T:c,b,a"},
      {"SORT$('b,a,b';1)", "T:a,b"},
      {"SORT$('NEW')", "E:147"},
      {"SORT$('GET';'short')", "E:147"},
  };
  ExpectAll(cases);
  // A list made with 'NEW' is held in H$, and each call returns the updated handle. After MOVE
  // 'TOP', GET gives a. The first 'NXT' reaches b with _IER 0; the second finds no next item, sets
  // _IER to 2 and stays on b.
  ASSERT_EQ(Eval("H$=SORT$('NEW';1;1)").substr(0, 2), "T:");
  ASSERT_EQ(Eval("H$=SORT$('ADD';H$;'b')").substr(0, 2), "T:");
  ASSERT_EQ(Eval("H$=SORT$('ADD';H$;'a')").substr(0, 2), "T:");
  ASSERT_EQ(Eval("H$=SORT$('MOVE';H$;'TOP')").substr(0, 2), "T:");
  EXPECT_EQ(Eval("SORT$('GET';H$)"), "T:a");
  ASSERT_EQ(Eval("H$=SORT$('MOVE';H$;'NXT')").substr(0, 2), "T:");
  EXPECT_EQ(Eval("_IER"), "N:0");
  ASSERT_EQ(Eval("H$=SORT$('MOVE';H$;'NXT')").substr(0, 2), "T:");
  EXPECT_EQ(Eval("_IER"), "N:2");
  EXPECT_EQ(Eval("SORT$('GET';H$)"), "T:b");
  EXPECT_EQ(Eval("SORT$('ADD';H$;'toolong')"), "E:163");
  EXPECT_EQ(Eval("SORT$('KILL';H$)"), "T:0");
}

TEST_F(BuiltinTest, DynamicStringsAndEnvironment) {
  // ENVRON$ reads a /NAME: option from the command line in kDynEnv slot 1. ENVRON$('';6) reads
  // what _$(0;6;...) stored. Each write to slot 31 adds an entry, a negative index empties the
  // slot, and slot 99 is error 159.
  ASSERT_EQ(DynSet(kDynEnv, 1, "prog /APNAME:km01"), kOk);
  EXPECT_EQ(Eval("ENVRON$('APNAME')"), "T:km01");
  EXPECT_EQ(Eval("ENVRON$('x';1)"), "T:");
  EXPECT_EQ(Eval("_$(0;6;'docs')"), "T:docs");
  EXPECT_EQ(Eval("ENVRON$('';6)"), "T:docs");
  EXPECT_EQ(Eval("_$(31;0;'a')"), "T:a");
  EXPECT_EQ(Eval("_$(31;0;'b')"), "T:b");
  EXPECT_EQ(DynCount(31), 2);
  EXPECT_EQ(Eval("_$(31;-5)"), "T:");
  EXPECT_EQ(DynCount(31), 0);
  EXPECT_EQ(Eval("_$(99)"), "E:159");
}

TEST_F(BuiltinTest, SqlChildDepthAndRestore) {
  // SQLCHILD evaluates its argument and then restores _CURROW and _IER. Its nesting depth is
  // counted in _SQLSTK: seven levels work, an eighth fails, and a preset count of 7 refuses even
  // one more while keeping 7.
  SysVarSet(kSysCurRow, 4);
  SysVarSet(kSysIer, 9);
  EXPECT_EQ(Eval("SQLCHILD(_IER=1;_CURROW+5)"), "N:5");
  EXPECT_EQ(Eval("_CURROW"), "N:4");
  EXPECT_EQ(Eval("_IER"), "N:9");
  EXPECT_EQ(Eval("_SQLSTK"), "N:0");
  std::string seven = "1", eight;
  for (int i = 0; i < 7; i++) seven = "SQLCHILD(" + seven + ")";
  eight = "SQLCHILD(" + seven + ")";
  EXPECT_EQ(Eval(seven), "N:1");
  EXPECT_EQ(Eval(eight), "E:159");
  EXPECT_EQ(Eval("_SQLSTK"), "N:0");
  SysVarSet(kSysSqlStk, 7);
  EXPECT_EQ(Eval("SQLCHILD(1)"), "E:159");
  EXPECT_EQ(Eval("_SQLSTK"), "N:7");
}

// FakeRunner records the entry, file and flags it gets, pushes "done" as the return value, and
// returns g_runner_rc.
ErrCode g_runner_rc = kOk;
std::string g_runner_seen;
ErrCode FakeRunner(StrSlice entry, StrSlice file, uint16_t flags) {
  g_runner_seen = entry.str() + "|" + file.str() + "|" + std::to_string(flags);
  EXPECT_EQ(DynPush(kDynReturnValue, "done"), kOk);
  return g_runner_rc;
}

TEST_F(BuiltinTest, ExecRunsProceduresThroughTheHook) {
  // With no kHookProcRun registered, EXEC$ fails with 148 and records an incident naming EXEC$().
  // Through the hook it passes the entry, the file and flags 2, returns the value pushed, and
  // leaves kDynReturnValue empty.
  EXPECT_EQ(Eval("EXEC$('TOTALS')"), "E:148");
  EXPECT_NE(IncidentText().str().find("EXEC$()"), std::string::npos);
  HookRegister<kHookProcRun>(FakeRunner);
  EXPECT_EQ(Eval("EXEC$('TOTALS';'KMPROC')"), "T:done");
  EXPECT_EQ(g_runner_seen, "TOTALS|KMPROC|2");
  EXPECT_EQ(DynCount(kDynReturnValue), 0);
  EXPECT_EQ(Eval("EXEC$('MISSING.EXP')"), "E:164");
}


TEST_F(BuiltinTest, MacroExpansion) {
  // MACRO$ expands brackets. With options 4 and the parameters 'N=7', [N] comes from the
  // parameters while [A] still reads the variable. With 8, the expanded ' A*3 ' is evaluated to 9.
  ASSERT_EQ(Eval("A=3"), "N:3");
  EXPECT_EQ(Eval("MACRO$('x[A+1]y')"), "T:x4y");
  EXPECT_EQ(Eval("MACRO$('[N]-[A]';4;'N=7')"), "T:7-3");
  EXPECT_EQ(Eval("MACRO$(' A*[A] ';8)"), "T:9");
}


}  // namespace
}  // namespace gestor
