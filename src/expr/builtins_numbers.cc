// Built-in functions over numbers, masks and evaluated sums and checks.
#include <cstring>
#include <initializer_list>

#include "expr/builtin_args.h"
#include "expr/evaluator.h"
#include "expr/prepared.h"
#include "expr/fixed_num.h"
#include "expr/dates.h"
#include "expr/formats.h"
#include "expr/text_funcs.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/interrupt.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

ErrCode FnValue(const FuncCall& call) {
  Args a;
  StrSlice value, type;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.TextOrNum(0, StrSlice(), &value);
  if (rc == kOk) rc = a.Text(1, "N", &type);
  if (rc != kOk) return rc;
  if (StrEq(type, "N")) return FixedPush(TextToFixed(NumberUnmask(value), Precis()));
  static constexpr int kParts[] = {kDateDay, kDateMonth, kDateYear, kDateWhole};
  const uint16_t which = ListPos("D,M,Y,V", type, ',');
  if (which == 0) return kErrSyntax;
  int32_t base = 0;
  if (a.IsText(2)) {
    base = DateValue(DateInput(a.a[2].text), kDateWhole);
  } else if (a.Given(2)) {
    rc = a.Long(2, 0, &base);
    if (rc != kOk) return rc;
  }
  return PushInt(DateShift(DateInput(value), base, kParts[which - 1]));
}

ErrCode FnMask(const FuncCall& call) {
  Args a;
  StrSlice mask, value;
  int32_t mode = 255;
  ErrCode rc = TakeArgs(call, 2, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &mask);
  if (rc == kOk) rc = a.TextOrNum(1, StrSlice(), &value);
  if (rc == kOk) rc = a.Int(2, 255, &mode);
  if (rc != kOk) return rc;
  return PushText(ApplyMask(mask, value, static_cast<uint8_t>(mode)));
}

// The texts one after the other as one new StrStack entry (StrConcat of
// them all, without the entries in between).
StrSlice Joined(std::initializer_list<StrSlice> parts) {
  uint32_t len = 0;
  for (const StrSlice& p : parts) {
    if (!p.ok()) return p;
    len += p.len;
  }
  if (len > kMaxTextLen) return StrSlice::Err(kErrStringTooLong);
  const ErrCode rc = StackPush(static_cast<uint16_t>(len));
  if (rc != kOk) return StrSlice::Err(rc);
  char* out = StackTopData();
  for (const StrSlice& p : parts) {
    if (p.len > 0) std::memcpy(out, p.text, p.len);
    out += p.len;
  }
  return StackTop();
}

// An argument text of FN#ACUM with its prepared form, evaluated each turn.
struct LoopText {
  explicit LoopText(StrSlice t) : text(t), form(ExprPrepared(t)) {}
  StrSlice text;
  ExprProgramRef form;
};

ErrCode EvalAdd(const LoopText& expr, int64_t* sum) {
  FixedNum value = 0;
  const ErrCode rc = ExprNumberForm(expr.form.get(), expr.text, &value);
  if (IsError(rc)) return rc;
  *sum += value;
  return kOk;
}

// ExprTruth with errors apart: 0 or 1 in *truth, or the error.
ErrCode Truth(const LoopText& expr, bool* truth) {
  ErrCode rc = ExprTruthForm(expr.form.get(), expr.text);
  if (IsError(rc)) return rc;
  *truth = rc == 1;
  return kOk;
}

// The counter's step "V=V+1" of a counted FN#ACUM. When its form is a
// plain program, the step is taken here with the program's own operations
// (the counter read, one added, the sum stored); whatever fails is left to
// the program, which reports it as an evaluation does.
ErrCode CounterStep(const LoopText& step, StrSlice var, VarBinding* slot) {
  if (step.form && step.form->Plain() != nullptr) {
    const int precis = Precis();
    const int64_t scale = Pow10(precis);
    FixedNum next = 0;
    if (ApplyNumbers(kOpAdd, VarNumberBound(var, kKindInt, slot, scale), Wrap32(scale), precis, &next) == kOk &&
        VarAssignNumberBound(var, kKindInt, slot, next, scale) == kOk) {
      return kOk;
    }
  }
  return ExprRunForm(step.form.get(), step.text);
}

ErrCode FnSumLoop(const FuncCall& call) {
  StrSlice t[5];
  const uint16_t n = RestTexts(call, t, 5);
  if (n < 2 || n > 4) return kErrSyntax;
  for (uint16_t i = 0; i < n; i++) t[i] = Unwrapped(t[i]);
  int64_t sum = 0;
  ErrCode rc = kOk;
  const LoopText body(t[0]);
  LongOperation running;   // a condition that stays true is stopped with Ctrl+C
  if (n == 4) {
    StrSlice var = t[1];
    if (VarKindOf(var) != kKindInt) return kErrSyntax;
    StackFrame frame;
    rc = ExprRun(Joined({var, "=", t[2]}));
    const LoopText step(Joined({var, "=", var, "+1"}));
    const LoopText last(t[3]);
    VarBinding slot;
    while (rc == kOk) {
      FixedNum last_value = 0;
      rc = ExprNumberForm(last.form.get(), last.text, &last_value);
      if (IsError(rc)) break;
      rc = kOk;
      const auto end = static_cast<int32_t>(FixedDiv(last_value, PrecisScale()));
      // An IntVar's value lives in the integer list by its slot.
      if (SysVarGet(VarSlotBound(var, kKindInt, &slot)) > end) break;
      rc = StopCheck();
      if (rc == kOk) rc = EvalAdd(body, &sum);
      if (rc == kOk) rc = CounterStep(step, var, &slot);
    }
  } else {
    const LoopText cond(t[1]);
    const LoopText again(n == 3 ? t[2] : t[1]);
    bool go = false;
    rc = Truth(cond, &go);
    while (rc == kOk && go) {
      rc = StopCheck();
      if (rc == kOk) rc = EvalAdd(body, &sum);
      if (rc == kOk) rc = Truth(again, &go);
    }
  }
  if (IsError(rc)) return rc;
  const ErrCode pushed = FixedPush(Wrap32(sum));   // a stopped loop gives its sum so far
  return rc == kErrCancelled && pushed == kOk ? rc : pushed;
}

ErrCode FnCheck(const FuncCall& call) {
  Args a;
  ErrCode rc = TakeArgs(call, 1, 1, &a);
  if (rc != kOk) return rc;
  if (call.rest->AtEnd()) return kErrSyntax;
  int32_t cond = 0;
  rc = a.Long(0, 0, &cond);
  if (rc != kOk) return rc;
  const uint16_t mark = StackMark();
  bool text = call.text_result;
  if (cond != 0) {
    rc = ExprNext(call.rest, &text);
  } else {
    ExprSkip(call.rest);
    rc = kErrNullExpr;
    while (!call.rest->AtEnd()) {
      StackRelease(mark);
      rc = ExprNext(call.rest, &text);
      if (IsError(rc)) return rc;
    }
  }
  if (IsError(rc)) return rc;
  if (rc == kErrNullExpr) {
    // An empty or missing choice gives the function's empty value.
    StackRelease(mark);
    return call.text_result ? StackPush(0) : FixedPush(0);
  }
  return text != call.text_result ? kErrAtypical : kOk;
}

ErrCode FnSqlChild(const FuncCall& call) {
  Args a;
  ErrCode rc = TakeArgs(call, 0, kFuncMaxArgs, &a);
  if (rc != kOk) return rc;
  const int16_t depth = SysVarGet(kSysSqlStk);
  if (depth >= 7) return kErrStrOutBound;
  const int16_t row = SysVarGet(kSysCurRow);
  const int16_t ier = SysVarGet(kSysIer);
  SysVarSet(kSysSqlStk, depth + 1);
  SysVarSet(kSysCurRow, 0);
  // Arguments the call did not evaluate beforehand are evaluated here.
  const uint16_t mark = StackMark();
  bool text = a.n > 0 && a.IsText(static_cast<uint16_t>(a.n - 1));
  if (a.n > 0) {
    const Arg& last = a.a[a.n - 1];
    rc = last.state == kArgText ? StackPushCopy(last.text) : FixedPush(last.num);
  }
  while (rc == kOk && !call.rest->AtEnd()) {
    StackRelease(mark);
    rc = ExprNext(call.rest, &text);
    if (rc == kErrNullExpr) rc = kOk;
  }
  SysVarSet(kSysSqlStk, depth);
  SysVarSet(kSysCurRow, row);
  SysVarSet(kSysIer, ier);
  if (IsError(rc)) return rc;
  if (StackMark() == mark) return FixedPush(0);
  return kOk;
}

}  // namespace

void BuiltinsNumbersOpen() {
  static constexpr BuiltinEntry kEntries[] = {
      {kFuncValue, FnValue},
      {kFuncMask, FnMask},
      {kFuncSumLoop, FnSumLoop},
      {kFuncCheckNum, FnCheck},
      {kFuncCheckText, FnCheck},
      {kFuncSqlChild, FnSqlChild},
  };
  BuiltinsRegister(kEntries);
}

}  // namespace gestor
