// The variable store: kinds, storage, arrays, system variables, scopes and
// the screen-field resolver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr_fixture.h"
#include "runtime/dyn_strings.h"
#include "runtime/hooks.h"
#include "runtime/local_lists.h"

namespace gestor {
namespace {

// '(' outranks '$', and '$' outranks '#', so "A$#" is text and "X$(" an array. A leading digit is
// allowed, while '@' anywhere makes the name invalid.
TEST(VarKind, PriorityOfTheMarkingCharacters) {
  struct KindCase {
    const char* name;
    int16_t kind;
  };
  const std::vector<KindCase> cases = {
      {"A", kKindInt},    {"A#", kKindNum},        {"A$", kKindText}, {"A(", kKindArray},
      {"A$#", kKindText}, {"1$", kKindText},       {"X$(", kKindArray}, {"A@B", kKindInvalid},
      {"@$(", kKindInvalid}, {"_AUXSTAT", kKindInt},
  };
  for (const KindCase& c : cases) EXPECT_EQ(VarKindOf(StrOf(c.name)), c.kind) << c.name;
}

// The names are listed in slot order, so slot n must be found under names[n] as an integer. Text
// system variables have slots of their own. A value reads the same by name, and an assignment
// through the expression reaches the slot.
TEST_F(ExprTest, SystemVariablesSitInTheirSlotsWithTheirDefaults) {
  const char* names[kSysIntCount] = {
      "_AUXSTAT", "_RELRES",  "_CURFIL",  "_CUREDFLD", "_DEVHIG", "_DEVWID", "_DEVLIN",
      "_DEVPOS",  "_DEVPAG",  "_CURROW",  "_STAT",     "_LASTKEY", "_SGN",   "_UPSTAT",
      "_IER",     "_SYSCOMPAT", "_SQLSTK", "_COUNT",   "_HCOUNT", "_ADMSTAT", "_COMPAT",
      "_SCRSTAT", "_LMAX",    "_LNUM",    "_LLST",     "_HNUM",   "_SAFE",   "_LB",
      "_AUX",     "_KEYMAP",  "_SERIAL",  "_TRACE",    "_PRECIS", "_BYEAR",  "_BKYEAR",
      "_DX",      "_INHND",   "_OUTHND",  "_DATE",     "_DOCST",  "_WMAXROW", "_USER01",
      "_USER02",  "_USER03"};
  for (uint16_t slot = 0; slot < kSysIntCount; slot++) {
    VarRef ref = VarFind(StrOf(names[slot]));
    EXPECT_EQ(ref.kind, kKindInt) << names[slot];
    EXPECT_EQ(ref.slot, slot) << names[slot];
  }
  struct Default {
    uint16_t slot;
    int16_t value;
  };
  const std::vector<Default> defaults = {
      {kSysDevHig, 24}, {kSysDevWid, 80}, {kSysLastKey, 4},   {kSysUpStat, 1},
      {kSysLb, 128},    {kSysTrace, 1},   {kSysPrecis, 2},    {kSysBYear, 2000},
      {kSysBkYear, 80}, {kSysAuxStat, 0}, {kSysUser03, 0},    {kSysScrStat, 0}};
  for (const Default& d : defaults) EXPECT_EQ(SysVarGet(d.slot), d.value) << d.slot;
  EXPECT_EQ(VarFind("_ACUM$").slot, kSysTextAcum);
  EXPECT_EQ(VarFind("_ACUMX$").slot, kSysTextAcumX);
  EXPECT_EQ(VarFind("_LTEXT$").slot, kSysTextLText);
  EXPECT_EQ(Var("_LTEXT$"), "T:");
  // Applications see the same values by name, scaled as numbers.
  EXPECT_EQ(Var("_BYEAR"), "N:2000");
  EXPECT_EQ(ExprRun("_DEVLIN=12"), kOk);
  EXPECT_EQ(SysVarGet(kSysDevLin), 12);
}

// Values keep their low 16 bits: 70000 - 65536 = 4464, and -1 stays -1. SysVarSetBits returns true
// after setting both bits and false after clearing them. Reading slot 999, which does not exist,
// gives 0.
TEST_F(ExprTest, SystemVariableBitsAndWidth) {
  SysVarSet(kSysStat, 70000);  // low 16 bits
  EXPECT_EQ(SysVarGet(kSysStat), 4464);
  SysVarSet(kSysStat, -1);
  EXPECT_EQ(SysVarGet(kSysStat), -1);
  SysVarSet(kSysScrStat, 0);
  EXPECT_TRUE(SysVarSetBits(kSysScrStat, 8 | 64, true));
  EXPECT_TRUE(SysVarTest(kSysScrStat, 64));
  EXPECT_FALSE(SysVarTest(kSysScrStat, 1));
  EXPECT_FALSE(SysVarSetBits(kSysScrStat, 64 | 8, false));
  EXPECT_EQ(SysVarGet(kSysScrStat), 0);
  EXPECT_EQ(SysVarGet(999), 0);  // absent slot
}

// A, A# and A$ are three separate variables. Reading unset names yields 0 or empty without
// creating them, so the text-value count and the integer names list stay as they were. Names are
// case-sensitive, and a leading full stop is a syntax error.
TEST_F(ExprTest, ScalarsAreDistinctAndUnsetReadsCreateNothing) {
  ASSERT_EQ(ExprRun("A=1;A#=2;A$='3'"), kOk);
  EXPECT_EQ(Var("A"), "N:1");
  EXPECT_EQ(Var("A#"), "N:2");
  EXPECT_EQ(Var("A$"), "T:3");
  const uint16_t texts = DynCount(kDynVarValues);
  const std::string int_names = DynGet(kDynVarNames, 0).str();
  EXPECT_EQ(Var("NEVERSET$"), "T:");
  EXPECT_EQ(Var("NEVERSET"), "N:0");
  EXPECT_EQ(Var("NEVERSET#"), "N:0");
  EXPECT_EQ(VarFind("NEVERSET").slot, kNoSlot);
  EXPECT_EQ(VarFind("NEVERSET$").slot, kNoSlot);
  EXPECT_EQ(DynCount(kDynVarValues), texts);
  EXPECT_EQ(DynGet(kDynVarNames, 0).str(), int_names);
  // Names are compared byte for byte.
  EXPECT_EQ(Var("a"), "N:0");
  // Without the full stop lf$ is an ordinary text variable.
  EXPECT_EQ(Var("lf$"), "T:");
  EXPECT_EQ(ExprRun(".lf$='x'"), kErrSyntax);
}

// The next slot equals the item count of the comma-separated names list at kDynVarNames slot 1. A
// name containing a comma would add a false item, so it gets kNoSlot.
TEST_F(ExprTest, NewVariablesTakeTheNextSlot) {
  const uint16_t next = ListCount(DynGet(kDynVarNames, 1), ',');
  EXPECT_EQ(VarCreate("P#", kKindNum), next);
  EXPECT_EQ(VarCreate("Q#", kKindNum), next + 1);
  EXPECT_EQ(VarFind("Q#").slot, next + 1);
  EXPECT_EQ(VarCreate("R,S", kKindInt), kNoSlot);  // would break the list
}

// Numbers are stored scaled by the precision: 12.5 at precision 2 is 1250, which reads as 1.250,
// shown "1.25", at precision 3.
TEST_F(ExprTest, PrecisionReinterpretsStoredNumbers) {
  ASSERT_EQ(ExprRun("N#=12.5"), kOk);
  SysVarSet(kSysPrecis, 3);
  EXPECT_EQ(Var("N#"), "N:1.25");
}

// Only _FLD$ and _FLD are answered; any other name gets kErrData. A write records the text on top
// of the stack and returns a copy of it.
StrSlice g_field_value;
std::string g_written;
StrSlice FakeResolver(StrSlice name, uint16_t mode) {
  if (!StrEq(name, "_FLD$") && !StrEq(name, "_FLD")) return StrSlice::Err(kErrData);
  if (mode == kResolveWrite) {
    g_written = StackTop().str();
    return StrCopy(StackTop());
  }
  return g_field_value;
}

// The registered hook is asked before the store, and _FLD reads its text "42" as a number. Writes
// go to the hook, so the store gets no slot. A refused name goes on to the ordinary store, and so
// do system names like _DEVHIG. The hook is cleared at the end.
TEST_F(ExprTest, ScreenFieldsAreAskedFirstForUnderscoreNames) {
  HookRegister<kHookScreenField>(FakeResolver);
  g_field_value = StrSlice("42");
  EXPECT_EQ(Var("_FLD$"), "T:42");
  EXPECT_EQ(Var("_FLD"), "N:42");
  EXPECT_EQ(ExprRun("_FLD$='abc'"), kOk);
  EXPECT_EQ(g_written, "abc");
  EXPECT_EQ(VarFind("_FLD$").slot, kNoSlot);  // the store was not touched
  // 163 falls through to the variable store.
  EXPECT_EQ(ExprRun("_OTHER$='v'"), kOk);
  EXPECT_EQ(Var("_OTHER$"), "T:v");
  EXPECT_EQ(Var("_DEVHIG"), "N:24");
  HookRegister<kHookScreenField>(nullptr);
}

// Five dimensions, a bound of 0, a text array without fill, an unknown kind (9) and 256 x 128 x 2
// = 65536 bytes are refused. A second create of the same name is refused too. A text element is as
// wide as its fill (4): a shorter write keeps the tail ("ab.."), a longer one is cut when stored,
// though the assignment yields it whole. Index 11 is past the bound 10.
TEST_F(ExprTest, ArrayCreationRules) {
  const int16_t five[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(ArrayCreate("A(", kKindInt, five, 5, StrSlice()), kErrDimStruct);
  const int16_t zero[1] = {0};
  EXPECT_EQ(ArrayCreate("A(", kKindInt, zero, 1, StrSlice()), kErrSyntax);  // one element
  const int16_t ten[1] = {10};
  EXPECT_EQ(ArrayCreate("T$(", kKindText, ten, 1, StrSlice()), kErrSyntax);  // no fill
  EXPECT_EQ(ArrayCreate("A(", 9, ten, 1, StrSlice()), kErrTypes);
  const int16_t big[2] = {255, 127};  // 256 x 128 x 2 bytes
  EXPECT_EQ(ArrayCreate("B(", kKindInt, big, 2, StrSlice()), kErrDimStruct);
  EXPECT_EQ(ArrayFind("B("), nullptr);
  EXPECT_EQ(ArrayCreate("T$(", kKindText, ten, 1, StrSlice("....")), kOk);
  EXPECT_EQ(ArrayCreate("T$(", kKindText, ten, 1, StrSlice("....")), kErrDimStruct);
  // Text elements: fixed width, written over their start.
  EXPECT_EQ(Eval("T$(2)"), "T:....");
  EXPECT_EQ(Eval("T$(2)='ab'"), "T:ab");
  EXPECT_EQ(Eval("T$(2)"), "T:ab..");
  EXPECT_EQ(Eval("T$(2)='abcdefg'"), "T:abcdefg");
  EXPECT_EQ(Eval("T$(2)"), "T:abcd");
  EXPECT_EQ(Eval("T$(11)"), "E:168");
}

// FixedNum 700 is 7 at precision 2, and the arguments 1 and 3 fill elements 1 and 2. AddTo with
// true adds 50 (0.50), so 7 becomes 7.5; with false the element is set to 0.5. Index 5 and an
// unknown array are refused.
TEST_F(ExprTest, ArrayFillAndAddTo) {
  const int16_t bound[1] = {4};
  ASSERT_EQ(ArrayCreate("N#(", kKindNum, bound, 1, StrSlice()), kOk);
  FixedNum seven = 700;
  ASSERT_EQ(ArrayFill("N#(", StrSlice(reinterpret_cast<const char*>(&seven), 4), 1, 3), kOk);
  EXPECT_EQ(Eval("N#(0)"), "N:0");
  EXPECT_EQ(Eval("N#(1)"), "N:7");
  EXPECT_EQ(Eval("N#(2)"), "N:7");
  EXPECT_EQ(Eval("N#(3)"), "N:0");
  EXPECT_EQ(ArrayFill("M#(", StrSlice(), 0, 1), kErrDataOutBound);
  EXPECT_EQ(ArrayAddTo("N#(", 1, 50, true), kOk);
  EXPECT_EQ(Eval("N#(1)"), "N:7.5");
  EXPECT_EQ(ArrayAddTo("N#(", 1, 50, false), kOk);
  EXPECT_EQ(Eval("N#(1)"), "N:0.5");
  EXPECT_EQ(ArrayAddTo("N#(", 5, 1, true), kErrDimStruct);
  EXPECT_EQ(ArrayAddTo("M#(", 0, 1, true), kErrDimStruct);
}

// X(2;3) creates a 3 x 4 array of 2-byte elements. The offset is (i*4 + j)*2, so {1,2} is at 12.
// Only the linear index is checked against 12 elements: {0,7} passes with 7, {2} alone is element
// 8, and {2,4} gives 12, which is out. A negative index is refused.
TEST_F(ExprTest, ArrayElemChecksOnlyTheLinearIndex) {
  ASSERT_EQ(Eval("X(2;3)"), "N:0");  // 3 x 4
  const uint16_t slot = VarFind("X(").slot;
  const char* base = ArrayElem(slot, std::vector<int16_t>{0, 0}.data(), 2).text;
  EXPECT_EQ(ArrayElem(slot, std::vector<int16_t>{1, 2}.data(), 2).text - base, (1 * 4 + 2) * 2);
  EXPECT_EQ(ArrayElem(slot, std::vector<int16_t>{0, 7}.data(), 2).text - base, 7 * 2);
  EXPECT_EQ(ArrayElem(slot, std::vector<int16_t>{2}.data(), 1).text - base, 8 * 2);
  EXPECT_EQ(StrErr(ArrayElem(slot, std::vector<int16_t>{2, 4}.data(), 2)), kErrDataOutBound);
  EXPECT_EQ(StrErr(ArrayElem(slot, std::vector<int16_t>{-1, 0}.data(), 2)), kErrDataOutBound);
}

// A snapshot records the list lengths, and restoring drops the variables and arrays made after it.
// Values changed since (A, S$) are kept. A mark longer than the current lists is refused as
// kErrInternal.
TEST_F(ExprTest, SnapshotAndRestore) {
  ASSERT_EQ(ExprRun("A=1;S$='old'"), kOk);
  VarMark mark = VarSnapshot();
  ASSERT_EQ(ExprRun("B=2;A=5;S$='new';T$='t';N#=1;Q#(2)"), kOk);
  const uint16_t blocks_before = LocalCount(kListArrays, kLocalCountItems);
  EXPECT_EQ(blocks_before, 1);
  EXPECT_EQ(VarRestore(mark), kOk);
  EXPECT_EQ(VarFind("B").slot, kNoSlot);
  EXPECT_EQ(VarFind("T$").slot, kNoSlot);
  EXPECT_EQ(VarFind("N#").slot, kNoSlot);
  EXPECT_EQ(ArrayFind("Q#("), nullptr);
  EXPECT_EQ(Var("A"), "N:5");
  EXPECT_EQ(Var("S$"), "T:new");
  // New variables after a restore reuse the slots.
  ASSERT_EQ(ExprRun("C=9"), kOk);
  EXPECT_EQ(Var("C"), "N:9");
  // A mark beyond the current lists is stale.
  VarMark later = VarSnapshot();
  later.list_len[0] = static_cast<uint16_t>(later.list_len[0] + 10);
  EXPECT_EQ(VarRestore(later), kErrInternal);
}

// Numeric text is rounded to the precision: 1234.567 becomes 1234.57, and "0012" becomes 12. The
// true flag stores text as it is, while false normalises a number even into a text variable
// ("-3.50" becomes "-3.5"). An index expression is evaluated (K+1 is 2). An invalid name or a bare
// array is refused.
TEST_F(ExprTest, AssignTextFromDialogs) {
  EXPECT_EQ(VarAssignText("N#", "1234.567", false), kOk);
  EXPECT_EQ(Var("N#"), "N:1234.57");
  EXPECT_EQ(VarAssignText("I", "0012", false), kOk);
  EXPECT_EQ(Var("I"), "N:12");
  EXPECT_EQ(VarAssignText("S$", "free text", true), kOk);
  EXPECT_EQ(Var("S$"), "T:free text");
  EXPECT_EQ(VarAssignText("S$", "-3.50", false), kOk);
  EXPECT_EQ(Var("S$"), "T:-3.5");
  ASSERT_EQ(ExprRun("K=1;X#(3)"), kOk);
  EXPECT_EQ(VarAssignText("X#(K+1)", "2.5", false), kOk);
  EXPECT_EQ(Eval("X#(2)"), "N:2.5");
  EXPECT_EQ(VarAssignText("A@", "1", false), kErrTypes);
  EXPECT_EQ(VarAssignText("X#(", "1", false), kErrTypes);
}

// An unset _V7$ gives kErrScreenFieldVar. "N12" splits into kind 'N' and value 12.
TEST_F(ExprTest, RedirectVariables) {
  Redirect r = RedirectVarGet(7);
  EXPECT_EQ(r.err, kErrScreenFieldVar);
  ASSERT_EQ(ExprRun("_V7$='N12'"), kOk);
  r = RedirectVarGet(7);
  EXPECT_EQ(r.err, kOk);
  EXPECT_EQ(r.kind, 'N');
  EXPECT_EQ(r.value, 12);
}

StrSlice FileName(uint16_t n) { return n == 1 ? StrSlice("CLIENTES") : StrSlice("Stock"); }

// Each file's name becomes a lower-case integer variable holding its number. Names are compared
// byte for byte, so "Stock" is reached as stock.
TEST_F(ExprTest, FileNumberVariables) {
  ASSERT_EQ(FileNumberVars(2, FileName), kOk);
  EXPECT_EQ(Var("clientes"), "N:1");
  EXPECT_EQ(Var("stock"), "N:2");
}

// With a value pushed first, a failed assignment leaves a pending error tagged with module
// kModVarNmAssign.
TEST_F(ExprTest, AssignmentFailuresAreNotedForVarNmAssign) {
  EXPECT_EQ(FixedPush(100), kOk);
  EXPECT_EQ(VarAssign("A@"), kErrSyntax);
  EXPECT_EQ(ErrPending().code, kErrSyntax);
  EXPECT_EQ(ErrPending().module, kModVarNmAssign);
}

}  // namespace
}  // namespace gestor
