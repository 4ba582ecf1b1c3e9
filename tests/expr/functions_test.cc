// Function-call mechanics: argument stack, kinds, pre-evaluation counts and
// dispatch through the handler table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr_fixture.h"
#include "runtime/dyn_strings.h"

namespace gestor {
namespace {

// What the last handler saw.
struct Seen {
  std::vector<uint16_t> kinds;
  std::vector<std::string> args;  // group 35 from the first argument on
  std::string rest;               // unevaluated text after the arguments
  uint16_t index = 0;
};
Seen g_seen;
uint16_t g_base = 0;  // count of group 35 before the call

ErrCode Recorder(const FuncCall& call) {
  g_seen = Seen();
  g_seen.index = call.index;
  for (uint16_t i = 0; i < call.kinds_bytes / 2; i++) g_seen.kinds.push_back(call.kinds[i]);
  for (uint16_t i = g_base; i < DynCount(kDynCallParams); i++) {
    g_seen.args.push_back(DynGet(kDynCallParams, i).str());
  }
  g_seen.rest = std::string(call.rest->text + call.rest->next, call.rest->len - call.rest->next);
  EXPECT_EQ(DynPush(kDynCallParams, "left behind"), kOk);  // the caller cuts the group back
  return call.text_result ? StackPushCopy("r") : FixedPush(static_cast<FixedNum>(
                                                     100 * (call.kinds_bytes / 2)));
}

// CHK#-like: evaluates its remaining arguments itself and sums them.
ErrCode SumRest(const FuncCall& call) {
  int64_t sum = 0;
  while (!call.rest->AtEnd()) {
    bool text = false;
    ErrCode rc = ExprNext(call.rest, &text);
    if (rc >= kErrTypes) return rc;
    sum += FixedOf(StackTop());
    StackRelease(static_cast<uint16_t>(StackMark() - 1));
  }
  return FixedPush(static_cast<FixedNum>(sum));
}

ErrCode Fails(const FuncCall&) { return kErrFileNotFound; }

// A dialog-like function whose user cancelled: a value and code 122.
ErrCode Cancelled(const FuncCall&) {
  ErrCode rc = FixedPush(0);
  return rc != kOk ? rc : kErrCancelled;
}

class FuncTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    g_base = DynCount(kDynCallParams);
  }
};

TEST_F(FuncTest, NamesMatchExactlyThenUpperCased) {
  EXPECT_EQ(FuncFind("_#"), kFuncAccum);
  EXPECT_EQ(FuncFind("FN$TRIM"), kFuncTrim);
  EXPECT_EQ(FuncFind("fn$trim"), kFuncTrim);
  EXPECT_EQ(FuncFind("SQLCHILD"), kFuncSqlChild);
  EXPECT_EQ(FuncFind("NOSUCH"), 0);
  // The list now lives in the environment with NUL separators.
  StrSlice list = DynGet(kDynEnv, kEnvFuncList);
  EXPECT_EQ(ListCount(list, '\0'), kFuncBuiltins);
  EXPECT_EQ(FuncPreEval(kFuncSumLoop), 0);
  EXPECT_EQ(FuncPreEval(kFuncFields), 0);
  EXPECT_EQ(FuncPreEval(kFuncCheckNum), 1);
  EXPECT_EQ(FuncPreEval(kFuncCheckText), 1);
  EXPECT_EQ(FuncPreEval(kFuncExpand), 1);
  EXPECT_EQ(FuncPreEval(kFuncFileRel), 4);
  EXPECT_EQ(FuncPreEval(kFuncTextLen), 16);
}

TEST_F(FuncTest, ArgumentsGoToTheArgumentStackWithTheirKinds) {
  FuncHandlerSet(kFuncTextLen, Recorder);
  EXPECT_EQ(Eval("FN#SLEN(1.5;'ab';;A$)"), "N:4");
  EXPECT_EQ(g_seen.index, kFuncTextLen);
  EXPECT_EQ(g_seen.kinds, (std::vector<uint16_t>{0, 1, 0, 1}));
  ASSERT_EQ(g_seen.args.size(), 4u);
  EXPECT_EQ(g_seen.args[0], std::string("\x96\x00\x00\x00", 4));  // 150 as 4 bytes
  EXPECT_EQ(g_seen.args[1], "ab");
  EXPECT_EQ(g_seen.args[2], "\x1b");  // empty argument
  EXPECT_EQ(g_seen.args[3], "");
  EXPECT_EQ(DynCount(kDynCallParams), g_base);  // cut back after the call
  EXPECT_EQ(Eval("FN#SLEN()"), "N:0");
  EXPECT_TRUE(g_seen.kinds.empty());
  // Calls nest and results combine like any operand.
  EXPECT_EQ(Eval("1+FN#SLEN(FN#SLEN(1;2);3)*2"), "N:5");
  EXPECT_EQ(DynCount(kDynCallParams), g_base);
}

TEST_F(FuncTest, PreEvaluationCountLeavesTheRestToTheHandler) {
  FuncHandlerSet(kFuncCheckNum, Recorder);
  EXPECT_EQ(Eval("CHK#(1;A=5;B=6)"), "N:1");
  EXPECT_EQ(g_seen.kinds.size(), 1u);
  EXPECT_EQ(g_seen.rest, "A=5;B=6");
  EXPECT_EQ(Var("A"), "N:0");  // not evaluated
  FuncHandlerSet(kFuncSumLoop, Recorder);
  EXPECT_EQ(Eval("FN#ACUM(X;Y)"), "N:0");
  EXPECT_EQ(g_seen.rest, "X;Y");
  FuncHandlerSet(kFuncCheckNum, SumRest);
  EXPECT_EQ(Eval("CHK#(1;2;3)"), "N:5");
}

TEST_F(FuncTest, TextFunctionsGiveTexts) {
  FuncHandlerSet(kFuncTrim, Recorder);
  EXPECT_EQ(Eval("FN$TRIM(' a ')+'!'"), "T:r!");
  EXPECT_EQ(Eval("FN$TRIM(1)+1"), "E:128");
}

TEST_F(FuncTest, MissingHandlersAndApplicationFunctionsFail) {
  EXPECT_EQ(Eval("IER()"), "E:147");
  // An application list with a 34th name reaches the application table.
  std::string list(kFuncNames);
  for (char& c : list) c = c == ',' ? '\0' : c;
  list += std::string("\0MYFN", 5);
  ASSERT_EQ(DynSet(kDynEnv, kEnvFuncList, StrOf(list)), kOk);
  EXPECT_EQ(FuncFind("MYFN"), kFuncAppFirst);
  EXPECT_EQ(Eval("MYFN(1)"), "E:147");
  FuncHandlerSet(kFuncAppFirst, Recorder);
  EXPECT_EQ(Eval("MYFN(1)"), "N:1");
  EXPECT_EQ(DynCount(kDynCallParams), g_base);
}

TEST_F(FuncTest, CancelEndsTheSequenceWithoutAnError) {
  FuncHandlerSet(kFuncCheckNum, Cancelled);
  StackFrame f;
  EXPECT_EQ(ExprEval("A=1;CHK#(1);B=2").code, kErrCancelled);
  EXPECT_EQ(Var("A"), "N:1");
  EXPECT_EQ(VarFind("B").slot, kNoSlot);
  EXPECT_EQ(ExprTruth("CHK#(1)"), kErrCancelled);
  EXPECT_EQ(ExprRun("CHK#(1)"), kOk);
  EXPECT_EQ(ErrPending().code, 0);  // not an error
}

TEST_F(FuncTest, HandlerErrorsStopEvaluation) {
  FuncHandlerSet(kFuncFileFind, Fails);
  EXPECT_EQ(Eval("A=1;B=FILEFIND('k');C=3"), "E:164");
  EXPECT_EQ(Var("A"), "N:1");
  EXPECT_EQ(VarFind("B").slot, kNoSlot);
  EXPECT_EQ(VarFind("C").slot, kNoSlot);
  EXPECT_EQ(DynCount(kDynCallParams), g_base);
  // An argument error ends the call before the handler runs.
  FuncHandlerSet(kFuncTextLen, Recorder);
  g_seen = Seen();
  EXPECT_EQ(Eval("FN#SLEN('a'*'b')"), "E:147");
  EXPECT_EQ(g_seen.index, 0);
}

}  // namespace
}  // namespace gestor
