// Expression evaluation: operators, precedence, operand kinds, assignment
// and the errors of the language.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "expr_fixture.h"
#include "runtime/dyn_strings.h"
#include "runtime/messages.h"
#include "runtime/services.h"

namespace gestor {
namespace {

// One table row: an expression and the text Eval (eval_text.h) is expected to give for it.
struct Case {
  const char* expr;
  const char* want;
};

// Alias of ExprTest so the table-driven tests share one suite name.
class EvalTable : public ExprTest {};

// Numbers show at the default two decimals ("2/3" gives 0.67). Literals round half away from zero
// ("-1.255" gives -1.26). Division by zero gives 0. "15D2" is 15×10². "200%15" is 15 percent of
// 200.
TEST_F(EvalTable, OperatorsPrecedenceAndKinds) {
  // Operators as the rows show them: "|" is bitwise exclusive or and binds tighter than "*"; "@"
  // is bitwise or; "&" truncates operands (2.9&3 is 2&3); "@@" is logical exclusive or; "!" rounds
  // to a count of decimals, a negative count rounding to tens (1234!-2 is 1200).
  const std::vector<Case> cases = {
      // precedence and grouping
      {"1+2*3", "N:7"},
      {"2*-3", "N:-6"},
      {"2*-3+4", "N:-2"},
      {"1-2*-3+4", "N:11"},
      {"1--2", "N:3"},
      {"2*--3", "N:6"},
      {"2*-3|1", "N:0"},
      {"10/-2*3", "N:-15"},
      {"2*-", "E:147"},
      {"-2*3", "N:-6"},
      {"10-2-3", "N:5"},
      {"8/2/2", "N:2"},
      {"(1+2)*3", "N:9"},
      {"1+2|3", "N:1"},
      {"2*3|1", "N:0"},  // 3|1 first: they share a bit
      {"1<2&&2<3", "N:1"},
      {"1 + 2", "N:3"},
      {"", "N:0"},
      {"-5", "N:-5"},
      // number operators
      {"7/2", "N:3.5"},
      {"2/3", "N:0.67"},
      {"-2/3", "N:-0.67"},
      {"10/0", "N:0"},
      {"1.5*1.5", "N:2.25"},
      {"1000*1000", "N:1000000"},
      {"1234!-2", "N:1200"},
      {"1.255!2", "N:1.26"},
      {"7.5!0", "N:8"},
      {"-7.5!0", "N:-8"},
      {"7.5!3", "N:75"},
      {"200%15", "N:30"},
      {"200\xF7" "15", "N:170"},
      {"1|1", "N:0"},
      {"1|2", "N:3"},
      {"1@2", "N:3"},
      {"5&3", "N:1"},
      {"2.9&3", "N:2"},
      {"1@@1", "N:0"},
      {"1@@0", "N:1"},
      {"0@@0", "N:0"},
      {"1&&0", "N:0"},
      {"0||2", "N:1"},
      {"3>2", "N:1"},
      {"3<2", "N:0"},
      {"2==2", "N:1"},
      {"2>=3", "N:0"},
      {"2<=2", "N:1"},
      {"2<>2", "N:0"},
      // numeric literals and dot words
      {"1.255", "N:1.26"},
      {"-1.255", "N:-1.26"},
      {"15D2", "N:1500"},
      {"abc1", "N:0"},  // an unknown integer variable reads as 0
      {".datey", "N:10000"},
      {".dialog", "N:7"},
      {".5", "N:0.5"},
      {".xyz", "N:0"},
      {"123456789012345678901", "E:141"},
      // texts
      {"'ab'+'cd'", "T:abcd"},
      {"\"a b\"", "T:a b"},
      {"'ab'<'abc'", "N:1"},
      {"'B'>'A'", "N:1"},
      {"'a'=='A'", "N:0"},
      {"'abc'=='abc'", "N:1"},
      {"'ABCDEF'=='abc*'", "N:1"},
      {"'ABXDEF'=='abc*'", "N:0"},
      {"'xxABCxx'=='*abc*'", "N:1"},
      {"'xxABCxx'=='*abd*'", "N:0"},
      {"'ab'<>'ab'", "N:0"},
      {"'a'-'b'", "E:147"},
      {"'a'*'b'", "E:147"},
      {"'a'+1", "E:128"},
      {"1+'a'", "E:128"},
      {".lf$", "T:\r\n"},
      {".tab$+.pchr$", "T:\t\\"},
      {".null$", "T:"},
      // errors
      {"(1+2", "E:129"},
      {"A B", "E:147"},
      {" A", "E:147"},
      {"A ", "E:147"},
      {"1+", "E:147"},
      {"'a'+", "E:147"},
      {"-", "E:147"},
      {"5=A", "E:147"},
      {"(A)=1", "E:147"},
      {"1+A=2", "E:147"},
      {"A$=5", "E:128"},
      {"A=''", "E:128"},
      {"A@B=1", "E:147"},
      // sequences and unlisted operators
      {"1;2", "N:2"},
      {"1,'x'", "T:x"},
      {"1;", "N:1"},
      {"1:2", "N:1"},
      {"1=>2", "N:1"},
  };
  // Texts follow these rules: "==" with "*" matches a pattern and ignores case, while plain "=="
  // keeps case. Mixing a text and a number fails with 128. ";" and "," keep the last value. ":"
  // and "=>" end evaluation after the first operand, so "1:2" gives 1.
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expr), c.want) << "expression: " << c.expr;
  }
}

TEST_F(EvalTable, PrecisionChangesScale) {
  // _PRECIS sets both the rounding of literals and the decimals Eval shows.
  SysVarSet(kSysPrecis, 3);
  EXPECT_EQ(Eval("7.555!2"), "N:7.56");
  EXPECT_EQ(Eval("1.2345"), "N:1.235");
  EXPECT_EQ(Eval("1/3"), "N:0.333");
}

TEST_F(EvalTable, StarPatternsTakenLiterallyWithAuxStat128) {
  // Bit 128 of kSysAuxStat makes "*" an ordinary character, so only exact texts match.
  SysVarSetBits(kSysAuxStat, 128, true);
  EXPECT_EQ(Eval("'ABCDEF'=='abc*'"), "N:0");
  EXPECT_EQ(Eval("'xxABCxx'=='*abc*'"), "N:0");
  EXPECT_EQ(Eval("'abc*'=='abc*'"), "N:1");
}

TEST_F(ExprTest, AssignmentsStoreAndGroupFromTheRight) {
  // Assignment groups from the right, so B gets 7 first and A then takes that value. The suffix
  // selects the kind: "#" for a number, "$" for a text, and no suffix for an integer, which rounds
  // when stored (2.7 gives 3).
  EXPECT_EQ(Eval("A=B=7"), "N:7");
  EXPECT_EQ(Var("A"), "N:7");
  EXPECT_EQ(Var("B"), "N:7");
  EXPECT_EQ(Eval("A=1;B=A+1"), "N:2");
  EXPECT_EQ(Var("B"), "N:2");
  // The value of the assignment is the value as evaluated, not as stored.
  EXPECT_EQ(Eval("I=2.7"), "N:2.7");
  EXPECT_EQ(Var("I"), "N:3");
  EXPECT_EQ(Eval("N#=2.75*2"), "N:5.5");
  EXPECT_EQ(Var("N#"), "N:5.5");
  EXPECT_EQ(Eval("S$='x'+'y'"), "T:xy");
  EXPECT_EQ(Var("S$"), "T:xy");
  EXPECT_EQ(Eval("A=-1"), "N:-1");
  EXPECT_EQ(Var("A"), "N:-1");
  EXPECT_EQ(Eval("A$=B$='t'"), "T:t");
  EXPECT_EQ(Var("A$"), "T:t");
  EXPECT_EQ(Eval("(C=2)+1"), "N:3");  // a sub-expression may assign
  EXPECT_EQ(Var("C"), "N:2");
  EXPECT_EQ(Eval("A="), "E:147");
  EXPECT_EQ(Var("A"), "N:-1");  // a failed assignment keeps the old value
}

TEST_F(ExprTest, IntVarRoundingAndWrap) {
  // Integer variables round half away from zero and wrap to 16 bits: 40000 − 65536 = −25536.
  const std::vector<Case> cases = {
      {"7.555", "8"}, {"2.5", "3"}, {"-2.5", "-3"}, {"2.49", "2"}, {"40000", "-25536"}};
  for (const Case& c : cases) {
    // ExprRun gives only the status, so the value is read back through Var.
    EXPECT_EQ(ExprRun(StrOf(std::string("I=") + c.expr)), kOk);
    EXPECT_EQ(Var("I"), std::string("N:") + c.want) << c.expr;
  }
}

// X(2;3) makes a 3×4 array, because subscripts start at 0: (2+1)×(3+1) = 12. The linear index is
// i×4+j. (3;0) is 12, which is out of range and gives 168. (0;6) and (1;2) are both 6, so they are
// the same element.
TEST_F(ExprTest, ArraysThroughExpressions) {
  // Reading creates an integer array sized by the subscripts.
  EXPECT_EQ(Eval("X(2;3)"), "N:0");
  const ArrayDesc* d = ArrayFind("X(");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->dims, 2);
  EXPECT_EQ(d->count, 12);
  EXPECT_EQ(Eval("X(3;0)"), "E:168");
  EXPECT_EQ(Eval("X(1;2)=7.9"), "N:7.9");
  EXPECT_EQ(Eval("X(1;2)"), "N:7");  // integer elements truncate
  EXPECT_EQ(Eval("X(0;6)"), "N:7");  // only the linear index is checked
  // Assigning into Y, which no read has created, fails with 149. Text arrays and "_Q(" fail with
  // the codes shown.
  EXPECT_EQ(Eval("Y(3)=1"), "E:149");
  EXPECT_EQ(Eval("T$(3)"), "E:147");
  EXPECT_EQ(Eval("X(1;2)='a'"), "E:128");
  EXPECT_EQ(Eval("N#(4)"), "N:0");
  EXPECT_EQ(Eval("N#(4)=1.25;N#(4)*2"), "N:2.5");
  EXPECT_EQ(Eval("_Q(1)"), "E:157");
}

TEST_F(ExprTest, AccumulatorAssignmentCreatesTheArray) {
  // The accumulator does not exist until the first assignment. That assignment makes 257 numeric
  // elements, indexed 0 to 256.
  EXPECT_EQ(ArrayFind("_#("), nullptr);
  EXPECT_EQ(Eval("_#(5)=2.5"), "N:2.5");
  const ArrayDesc* d = ArrayFind("_#(");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->count, 257);
  EXPECT_EQ(d->elem_kind, kKindNum);
  EXPECT_EQ(Eval("_#(256)=1"), "N:1");
  EXPECT_EQ(Eval("_#(257)=1"), "E:168");
  // ArrayAddTo adds the raw fixed value 100 to element 5. The element's first four bytes then hold
  // 250 + 100 = 350, that is 3.50.
  ASSERT_EQ(ArrayAddTo("_#(", 5, 100, true), kOk);
  FixedNum v;
  std::memcpy(&v, ArrayElem(VarFind("_#(").slot, std::vector<int16_t>{5}.data(), 1).text, 4);
  EXPECT_EQ(v, 350);
}

TEST_F(ExprTest, EntryPoints) {
  // ExprTruth treats empty text as true and a text result as false, and it returns the error code
  // when evaluation fails. ExprInt rounds half away from zero: 7.5 gives 8.
  EXPECT_EQ(ExprTruth(""), 1);
  EXPECT_EQ(ExprTruth("'abc'"), 0);
  EXPECT_EQ(ExprTruth("2>1"), 1);
  EXPECT_EQ(ExprTruth("0"), 0);
  EXPECT_EQ(ExprTruth("1+"), kErrSyntax);
  EXPECT_EQ(ExprRun("A=3"), kOk);
  EXPECT_EQ(ExprRun("'a'+1"), kErrTypes);
  EXPECT_EQ(ExprInt("2.5*3"), 8);
  EXPECT_EQ(ExprInt("-2.5"), -3);
  {
    StackFrame f;
    // ExprText pushes its result, so the StackFrame scope drops it. A failure is pushed as "<err
    // N>".
    EXPECT_EQ(Show(ExprText("1/4")), "0.25");
    EXPECT_EQ(Show(ExprText("'x'+'y'")), "xy");
    EXPECT_EQ(Show(ExprText("1+")), "<err 147>");
    EXPECT_EQ(ExprIsText("'a'"), 1);
    EXPECT_EQ(ExprIsText("A$+B$"), 1);
    // An assignment to a text variable counts as text, while a comparison of texts is a number.
    // ExprTextOrLiteral falls back to the raw input when it does not evaluate.
    EXPECT_EQ(ExprIsText("A$=1"), 1);
    EXPECT_EQ(ExprIsText("A$<B$"), 0);
    EXPECT_EQ(ExprIsText("A"), 0);
    EXPECT_EQ(ExprIsText("(1"), kErrLoop);
    EXPECT_EQ(Show(ExprTextOrLiteral("'a'+'b'")), "ab");
    EXPECT_EQ(Show(ExprTextOrLiteral("Plain words")), "Plain words");
  }
}

// Holds the text of the last message box captured by CaptureBox.
std::string g_box;
// Stands in for the message-box service; it records the text and answers kIdOk.
int CaptureBox(StrSlice text, StrSlice, uint32_t) {
  g_box = text.str();
  return kIdOk;
}

TEST_F(ExprTest, ExprIntShowsTheFailure) {
  ServiceRegister<kSvcMsgBox>(CaptureBox);
  g_box.clear();
  // On failure ExprInt returns 0 and shows a box naming the expression in parentheses. A text
  // result counts as a failure too.
  EXPECT_EQ(ExprInt("1+"), 0);
  EXPECT_EQ(g_box, "Errode:0 (1+)");
  g_box.clear();
  EXPECT_EQ(ExprInt("'a'"), 0);
  EXPECT_EQ(g_box, "Errode:0 ('a')");
  // The capture is unregistered so later tests do not write into g_box.
  ServiceRegister<kSvcMsgBox>(nullptr);
}

TEST_F(ExprTest, FirstErrorIsLatchedWithTheExpressionText) {
  // The first expression of the sequence runs and A keeps 1. The error is latched with module
  // kModExpExec, and the failing part is recorded in the incidents slot.
  EXPECT_EQ(Eval("A=1;B='x'*2"), "E:128");
  PendingError e = ErrPending();
  EXPECT_EQ(e.code, kErrTypes);
  EXPECT_EQ(e.module, kModExpExec);
  StrSlice incidents = DynGet(kDynMessages, kDynSlotIncidents);
  EXPECT_NE(StrFindText(incidents, "B='x'*2", true), kNotFound) << Show(incidents);
  EXPECT_EQ(Var("A"), "N:1");  // the first expression ran
  IncidentClear();
  EXPECT_EQ(Eval("(1+'a')"), "E:128");
  // After IncidentClear, the incident text holds the failing sub-expression, then the whole
  // expression, joined by CRLF.
  EXPECT_EQ(Show(IncidentText()), "1+'a'\r\n(1+'a')");
  // A later error does not replace the first.
  EXPECT_EQ(Eval("(1"), "E:129");
  EXPECT_EQ(ErrPending().code, kErrTypes);
}

TEST_F(ExprTest, PrepareChecksBlanksAndExpandsDialogShortcuts) {
  StackFrame f;
  // ExprPrepare removes blanks outside quotes, but a blank between two operands fails with 147. A
  // parenthesis inside quotes does not count toward the balance (129).
  EXPECT_EQ(Show(ExprPrepare("A = 'x y' + B")), "A='x y'+B");
  EXPECT_EQ(Show(ExprPrepare("   ")), "");
  EXPECT_EQ(Show(ExprPrepare("F( 1 )")), "F(1)");
  EXPECT_EQ(Show(ExprPrepare("F(1 2)")), "<err 147>");
  EXPECT_EQ(Show(ExprPrepare("'(' + (")), "<err 129>");
  // _ACCEPT$(n) expands into a trim of the nth dialog parameter, and _ACCEPT#(n;…) wraps that
  // expansion in FN#VALN. Quoted text is left alone.
  EXPECT_EQ(Show(ExprPrepare("_ACCEPT$(3)")),
            "FN$TRIM(FN$PARM(_$(.envvar;.dialog);3);'FIT')");
  EXPECT_EQ(Show(ExprPrepare("X=_ACCEPT#(2;9)+1")),
            "X=FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);2);'FIT'))+1");
  EXPECT_EQ(Show(ExprPrepare("'_ACCEPT$(3)'")), "'_ACCEPT$(3)'");
  // Many shortcuts in one text do not exhaust the string stack.
  std::string many;
  // 300 shortcuts grow the text well past its input size in one pass.
  for (int i = 0; i < 300; i++) many += "+_ACCEPT#(1)";
  StrSlice prepared = ExprPrepare(StrOf(many));
  ASSERT_TRUE(prepared.ok()) << Show(prepared);
  EXPECT_EQ(StrCountText(prepared, "FN#VALN(", true), 300);
}

// Runs f on a thread whose machine stack is `bytes` (the engine's state is
// left to it alone meanwhile).
void OnStackOf(size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer pthread_create needs.
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // pthread_create takes a void*; the thread only calls f through it.
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
  // Joining before returning keeps f and what it refers to alive for the whole run.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
}

// Parentheses nest up to kExprNestMax levels, in plain expressions and in
// ones the evaluator walks itself (a call inside); one level more fails
// with 145, the code of a string stack run out, and so does a text nested
// far deeper, at once and on a machine stack of 2 MB.
TEST_F(ExprTest, NestingIsBoundedAndNeverExhaustsTheMachineStack) {
  // n opening parentheses, the inner text, then n closing ones.
  const auto nested = [](int n, const std::string& inner) {
    return std::string(static_cast<size_t>(n), '(') + inner + std::string(static_cast<size_t>(n), ')');
  };
  // A call inside the nest takes one level itself, so kExprNestMax-1 groups around FN$TRIM succeed
  // and kExprNestMax groups fail.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {nested(kExprNestMax, "1+2"), "N:3"},
      {"X=" + nested(kExprNestMax, "4") + "*2", "N:8"},
      {nested(kExprNestMax - 1, "FN$TRIM('a')"), "T:a"},
      {nested(kExprNestMax + 1, "1"), "E:145"},
      {nested(kExprNestMax, "FN$TRIM('a')"), "E:145"},
      {nested(20000, "1"), "E:145"},
      {nested(20000, "FN$TRIM('a')"), "E:145"},
  };
  // The cases run on a 2 MB machine stack (2 << 20 bytes), so a 20000-level text must fail with
  // 145 before deep recursion.
  OnStackOf(2u << 20, [&] {
    for (const auto& [text, want] : cases) {
      EXPECT_EQ(Eval(text), want) << text.size() << " bytes";
      EXPECT_EQ(Eval(text), want) << text.size() << " bytes, again";   // its prepared form
    }
  });
  // X was set on the helper thread; the join has finished, so the value is visible here.
  EXPECT_EQ(Var("X"), "N:8");
}

TEST_F(ExprTest, TokenizerKinds) {
  struct TokCase {
    const char* text;
    uint16_t kind;
    uint16_t op;
    const char* token;
  };
  const std::vector<TokCase> cases = {
      {"12.5+", kOpdNumber, kOpAdd, "12.5"},
      {"'a+b'*", kOpdLiteral, kOpMul, "'a+b'"},
      {"A$<>", kOpdTextVar, kOpNe, "A$"},
      {"A#>=", kOpdNumVar, kOpGe, "A#"},
      {"ABC&&", kOpdIntVar, kOpAnd, "ABC"},
      {"\xE1" "B", kOpdNumber, kOpNone, "\xE1" "B"},
      {"X(1;2)==", kOpdArray, kOpEq, "X"},
      {"(1)@@", kOpdGroup, kOpXor, ""},
      {"FN$TRIM(A$)", kOpdCall + kKindText, kOpNone, "FN$TRIM"},
      {"fn#slen(A$)|", kOpdCall + kKindNum, kOpBitXor, "fn#slen"},
      {"IER()", kOpdCall + kKindInt, kOpNone, "IER"},
      {"A=>", kOpdIntVar, kOpNone, "A"},
  };
  for (const TokCase& c : cases) {
    // ExprToken reads one operand and the operator after it. Token() gives the operand text: the
    // name alone for an array, and empty for a group. A call's kind is kOpdCall plus its result
    // kind. "=>" gives kOpNone.
    ParseState st = ExprStateOver(StrOf(c.text));
    ExprToken(&st);
    EXPECT_EQ(st.kind, c.kind) << c.text;
    EXPECT_EQ(st.op, c.op) << c.text;
    EXPECT_EQ(Show(st.Token()), c.token) << c.text;
  }
  // Bitwise exclusive or binds tighter than the comparisons, and assignment has the lowest
  // precedence.
  EXPECT_EQ(ExprOpPrec(kOpBitXor), 5);
  EXPECT_EQ(ExprOpPrec(kOpLess), 4);
  EXPECT_EQ(ExprOpPrec(kOpAssign), 0);
}

}  // namespace
}  // namespace gestor
