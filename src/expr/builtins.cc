// Built-in functions of the expression language.
#include "expr/builtins.h"

#include <cstring>

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data/relations.h"
#include "data/streams.h"
#include "expr/bracket.h"
#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/formats.h"
#include "expr/functions.h"
#include "expr/sort_lists.h"
#include "expr/text_funcs.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "shell/folders.h"

namespace gestor {

namespace {

// --- Arguments ------------------------------------------------------------------

enum ArgState : uint8_t { kArgAbsent, kArgNone, kArgNum, kArgText };

struct Arg {
  ArgState state = kArgAbsent;
  FixedNum num = 0;
  StrSlice text;
};

struct Args {
  uint16_t n = 0;
  Arg a[kFuncMaxArgs];

  bool IsText(uint16_t k) const { return k < n && a[k].state == kArgText; }
  bool Given(uint16_t k) const { return k < n; }

  // A number; absent or empty arguments take `def`.
  ErrCode Num(uint16_t k, FixedNum def, FixedNum* v) const {
    if (k >= n || a[k].state == kArgNone) {
      *v = def;
      return kOk;
    }
    if (a[k].state == kArgText) return kErrTypes;
    *v = a[k].num;
    return kOk;
  }
  // A rounded integer (32 bits).
  ErrCode Long(uint16_t k, int32_t def, int32_t* v) const {
    FixedNum f = 0;
    if (k >= n || a[k].state == kArgNone) {
      *v = def;
      return kOk;
    }
    ErrCode rc = Num(k, 0, &f);
    if (rc == kOk) *v = static_cast<int32_t>(FixedDiv(f, FixedScale()));
    return rc;
  }
  // A rounded integer taken as 16 bits.
  ErrCode Int(uint16_t k, int32_t def, int32_t* v) const {
    ErrCode rc = Long(k, def, v);
    *v = static_cast<int16_t>(*v);
    return rc;
  }
  // A text; an absent argument takes `def`, an empty one or a number 128.
  ErrCode Text(uint16_t k, StrSlice def, StrSlice* v) const {
    if (k >= n) {
      *v = def;
      return kOk;
    }
    if (a[k].state != kArgText) return kErrTypes;
    *v = a[k].text;
    return kOk;
  }
  // A text or a number written at _PRECIS decimals; absent or empty: `def`.
  ErrCode TextOrNum(uint16_t k, StrSlice def, StrSlice* v) const {
    if (k >= n || a[k].state == kArgNone) {
      *v = def;
      return kOk;
    }
    *v = a[k].state == kArgText ? a[k].text : FixedToText(a[k].num, SysVarGet(kSysPrecis));
    return StrErr(*v);
  }
};

// Pops the evaluated arguments, the last first, onto StrStack.
ErrCode TakeArgs(const FuncCall& call, uint16_t min, uint16_t max, Args* args) {
  args->n = static_cast<uint16_t>(call.kinds_bytes / 2);
  for (int k = args->n - 1; k >= 0; k--) {
    StrSlice v = DynPopCopy(kGroupArgs);
    if (!v.ok()) return StrErr(v);
    Arg& arg = args->a[k];
    if (call.kinds[k] == 1) {
      arg.state = kArgText;
      arg.text = v;
    } else if (v.len == 1 && v.text[0] == kArgEmpty) {
      arg.state = kArgNone;
    } else {
      arg.state = kArgNum;
      arg.num = FixedOf(v);
    }
  }
  return args->n < min || args->n > max ? kErrSyntax : kOk;
}

ErrCode PushInt(int64_t v) { return FixedPush(Wrap32(MulWrap(v, FixedScale()))); }

ErrCode PushText(StrSlice s) { return s.ok() ? StackPushCopy(s) : StrErr(s); }

// A status of the data layer: codes of 128 and more are errors, the rest
// the number result.
ErrCode PushStatus(uint16_t status) {
  return status >= kErrTypes ? status : PushInt(status);
}

// The unevaluated arguments left in the call's text.
uint16_t RestTexts(const FuncCall& call, StrSlice* out, uint16_t max) {
  uint16_t n = 0;
  while (!call.rest->AtEnd() && n < max) out[n++] = ExprSkip(call.rest);
  return n;
}

// An argument text without one pair of enclosing parentheses.
StrSlice Unwrapped(StrSlice s) {
  return IsWrapped(s, '(') ? StrSub(s, 1, static_cast<uint16_t>(s.len - 2)) : s;
}

uint8_t CurrentFile() { return static_cast<uint8_t>(SysVarGet(kSysCurFil)); }

// --- Accumulators and lists -------------------------------------------------------

constexpr char kAccumArray[] = "_#(";

ErrCode FnAccum(const FuncCall& call) {
  Args a;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  int32_t offset = 0, third = 0, sel = 0;
  if (rc == kOk) rc = a.Int(1, 0, &offset);
  if (rc == kOk) rc = a.Int(2, 0, &third);
  if (rc != kOk) return rc;
  if (a.IsText(0)) {
    switch (ListPos("CLS,DIM", a.a[0].text, ',')) {
      case 1: {
        const ArrayDesc* d = ArrayFind(kAccumArray);
        if (d != nullptr) {
          const char zero[4] = {0, 0, 0, 0};
          uint16_t end = offset <= 0 ? d->count : static_cast<uint16_t>(offset);
          rc = ArrayFill(kAccumArray, StrSlice(zero, 4), static_cast<uint16_t>(third < 0 ? 0 : third),
                         end);
          if (rc != kOk) return rc;
        }
        return PushInt(0);
      }
      case 2:
        sel = 0;
        break;
      default: {
        uint16_t pos = ListPos(SysTextGet(kSysTextAcumX), a.a[0].text, ',');
        if (pos == 0) return PushInt(0);
        sel = pos - 1;
      }
    }
  } else {
    rc = a.Int(0, 0, &sel);
    if (rc != kOk) return rc;
  }
  rc = AccumEnsure();
  if (rc != kOk) return rc;
  const int16_t sub = static_cast<int16_t>(sel + offset);
  return ArrayRead(kAccumArray, &sub, 1);
}

ErrCode FnTextLen(const FuncCall& call) {
  Args a;
  StrSlice t;
  ErrCode rc = TakeArgs(call, 1, 1, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &t);
  return rc == kOk ? PushInt(t.len) : rc;
}

ErrCode FnParmNum(const FuncCall& call) {
  Args a;
  StrSlice list, word;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &list);
  if (rc == kOk && a.n >= 2) rc = a.TextOrNum(1, StrSlice(), &word);
  if (rc != kOk) return rc;
  switch (a.n) {
    case 1:
      return PushInt(list.empty() ? 0 : ListCount(list, ','));
    case 2:
      return PushInt(ListPos(list, word, ','));
    default:
      break;
  }
  if (a.IsText(2)) {
    const uint16_t pos = ListPos(list, word, ',');
    if (pos == 0) return PushInt(0);
    return FixedPush(TextToFixed(ListItem(a.a[2].text, ',', pos)));
  }
  int32_t value = 0;
  if (a.IsText(1)) {
    value = static_cast<int32_t>(FixedDiv(TextToFixed(word), FixedScale()));
  } else {
    rc = a.Long(1, 0, &value);
    if (rc != kOk) return rc;
  }
  return PushInt(RangeFind(list, value));
}

ErrCode FnParmText(const FuncCall& call) {
  Args a;
  StrSlice list;
  int32_t n = -1, sep = 44;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &list);
  if (rc == kOk) rc = a.Int(1, -1, &n);
  if (rc == kOk) rc = a.Int(2, 44, &sep);
  if (rc != kOk) return rc;
  if (n <= 0) return StackPush(0);
  return PushText(ListItem(list, static_cast<char>(sep), static_cast<uint16_t>(n)));
}

// --- Numbers and dates ----------------------------------------------------------

ErrCode FnValue(const FuncCall& call) {
  Args a;
  StrSlice value, type;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.TextOrNum(0, StrSlice(), &value);
  if (rc == kOk) rc = a.Text(1, "N", &type);
  if (rc != kOk) return rc;
  if (StrEq(type, "N")) return FixedPush(TextToFixed(NumberUnmask(value)));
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

// The date or time argument and the output form; with format bit 128 the
// argument names a file whose last-write stamp is used.
struct Stamp {
  StrSlice text;
  bool from_file = false;
  int32_t value = 0;
  int32_t form = 0;
};

ErrCode StampArgs(const Args& a, bool time, Stamp* s) {
  ErrCode rc = a.TextOrNum(0, StrSlice(), &s->text);
  if (rc == kOk) rc = a.Int(1, 0, &s->form);
  if (rc != kOk) return rc;
  if (s->form & 128) {
    s->from_file = true;
    s->value = FileStamp(FileExpand(s->text), kStampWritten, time);
  }
  s->form &= 127;
  return kOk;
}

ErrCode FnDate(const FuncCall& call) {
  Args a;
  Stamp s;
  ErrCode rc = TakeArgs(call, 0, 2, &a);
  if (rc == kOk) rc = StampArgs(a, false, &s);
  if (rc != kOk) return rc;
  StrSlice date = s.text;
  if (s.from_file) {
    date = StrFormat(12, "%d", static_cast<int>(s.value));
  } else if (StrFindAny(date, 0, "-./", true) != kNotFound) {
    date = DateInput(date);
  }
  return PushText(DateFormat(date, s.form));
}

ErrCode FnTime(const FuncCall& call) {
  Args a;
  Stamp s;
  ErrCode rc = TakeArgs(call, 0, 2, &a);
  if (rc == kOk) rc = StampArgs(a, true, &s);
  if (rc != kOk) return rc;
  return PushText(TimeFormat(s.from_file ? s.value : TimeParse(s.text), s.form));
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

// --- Evaluating functions ----------------------------------------------------------

ErrCode EvalAdd(StrSlice expr, int64_t* sum) {
  StackFrame frame;
  ErrCode rc = ExprEval(expr);
  if (rc >= kErrTypes) return rc;
  StrSlice top = StackTop();
  *sum += rc == 1 ? TextToFixed(top) : FixedOf(top);
  return kOk;
}

// ExprTruth with errors apart: 0 or 1 in *truth, or the error.
ErrCode Truth(StrSlice expr, bool* truth) {
  ErrCode rc = ExprTruth(expr);
  if (rc >= kErrTypes) return rc;
  *truth = rc == 1;
  return kOk;
}

ErrCode FnSumLoop(const FuncCall& call) {
  StrSlice t[5];
  const uint16_t n = RestTexts(call, t, 5);
  if (n < 2 || n > 4) return kErrSyntax;
  for (uint16_t i = 0; i < n; i++) t[i] = Unwrapped(t[i]);
  int64_t sum = 0;
  ErrCode rc = kOk;
  if (n == 4) {
    StrSlice var = t[1];
    if (VarKindOf(var) != kKindInt) return kErrSyntax;
    StackFrame frame;
    rc = ExprRun(StrConcat(StrConcat(var, "="), t[2]));
    StrSlice step = StrConcat(StrConcat(var, "="), StrConcat(var, "+1"));
    while (rc == kOk) {
      int32_t end = 0;
      {
        StackFrame inner;
        rc = ExprEval(t[3]);
        if (rc >= kErrTypes) break;
        end = static_cast<int32_t>(FixedDiv(rc == 1 ? TextToFixed(StackTop()) : FixedOf(StackTop()),
                                            FixedScale()));
        rc = kOk;
      }
      // An IntVar's value lives in the integer list by its slot.
      if (SysVarGet(VarFind(var).slot) > end) break;
      rc = EvalAdd(t[0], &sum);
      if (rc == kOk) rc = ExprRun(step);
    }
  } else {
    bool go = false;
    rc = Truth(t[1], &go);
    while (rc == kOk && go) {
      rc = EvalAdd(t[0], &sum);
      if (rc == kOk) rc = Truth(n == 3 ? t[2] : t[1], &go);
    }
  }
  if (rc >= kErrTypes) return rc;
  return FixedPush(Wrap32(sum));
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
      if (rc >= kErrTypes) return rc;
    }
  }
  if (rc >= kErrTypes) return rc;
  if (rc == kErrNullExpr) {
    // An empty or missing choice gives the function's empty value.
    StackRelease(mark);
    return call.text_result ? StackPush(0) : FixedPush(0);
  }
  return text != call.text_result ? kErrAtypical : kOk;
}

ErrCode FnExpand(const FuncCall& call) {
  Args a;
  StrSlice tmpl;
  ErrCode rc = TakeArgs(call, 1, 1, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &tmpl);
  if (rc != kOk) return rc;
  StrSlice sources[64];
  const uint16_t n = RestTexts(call, sources, 64);
  if (!call.rest->AtEnd()) return kErrSyntax;
  return PushText(ExpandTemplate(tmpl, sources, n));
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
  if (rc >= kErrTypes) return rc;
  if (StackMark() == mark) return FixedPush(0);
  return kOk;
}

// --- Texts ------------------------------------------------------------------------

ErrCode FnChange(const FuncCall& call) {
  Args a;
  StrSlice subject, mode, third, fourth;
  ErrCode rc = TakeArgs(call, 2, 4, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &subject);
  if (rc == kOk) rc = a.Text(1, StrSlice(), &mode);
  if (rc == kOk) rc = a.Text(2, StrSlice(), &third);
  if (rc != kOk) return rc;
  bool plain = false;
  if (a.Given(3) && !a.IsText(3)) {
    FixedNum v = 0;
    rc = a.Num(3, 0, &v);
    plain = v != 0;
  } else {
    rc = a.Text(3, StrSlice(), &fourth);
  }
  if (rc != kOk) return rc;
  return PushText(TextChange(subject, mode, third, fourth, a.n, plain));
}

ErrCode FnChars(const FuncCall& call) {
  Args a;
  int32_t count = 1;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Int(1, 1, &count);
  if (rc != kOk) return rc;
  StrSlice unit;
  if (a.IsText(0)) {
    unit = a.a[0].text;
  } else {
    int32_t code = 0;
    rc = a.Int(0, 0, &code);
    if (rc != kOk) return rc;
    unit = StrChar(static_cast<char>(code));
  }
  return PushText(StrRepeat(unit, static_cast<uint16_t>(count < 0 ? 0 : count)));
}

ErrCode FnMid(const FuncCall& call) {
  Args a;
  StrSlice text;
  int32_t start = -1, length = -1;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &text);
  if (rc == kOk) rc = a.Int(1, -1, &start);
  if (rc == kOk) rc = a.Int(2, -1, &length);
  return rc == kOk ? PushText(TextMid(text, start, length)) : rc;
}

ErrCode FnTrim(const FuncCall& call) {
  Args a;
  StrSlice text, mode;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.TextOrNum(0, StrSlice(), &text);
  if (rc == kOk) rc = a.Text(1, "BOTHTRIM", &mode);
  return rc == kOk ? PushText(TextTrimMode(text, mode)) : rc;
}

ErrCode FnEnvelop(const FuncCall& call) {
  Args a;
  StrSlice text;
  int32_t code = 39;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &text);
  if (rc == kOk) rc = a.Int(1, 39, &code);
  return rc == kOk ? PushText(StrWrap(text, static_cast<char>(code))) : rc;
}

ErrCode FnEnviron(const FuncCall& call) {
  Args a;
  StrSlice key;
  int32_t slot = 1;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &key);
  if (rc == kOk) rc = a.Int(1, 1, &slot);
  return rc == kOk ? PushText(EnvironValue(key, slot)) : rc;
}

ErrCode FnMacro(const FuncCall& call) {
  Args a;
  StrSlice text, extra;
  int32_t options = 0;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &text);
  if (rc == kOk) rc = a.Int(1, 0, &options);
  if (rc == kOk) rc = a.Text(2, StrSlice(), &extra);
  if (rc != kOk) return rc;
  StrSlice out = (options & 4) ? BracketExpand(text, static_cast<uint16_t>(options), extra)
                               : BracketExpand(text, static_cast<uint16_t>(options));
  if ((options & 8) && out.ok()) out = ExprText(StrTrimBlanks(out));
  return PushText(out);
}

ErrCode FnDyn(const FuncCall& call) {
  Args a;
  StrSlice value;
  int32_t group = kDynReturnValue, index = 0;
  ErrCode rc = TakeArgs(call, 0, 3, &a);
  if (rc == kOk) rc = a.Int(0, kDynReturnValue, &group);
  if (rc == kOk) rc = a.Int(1, 0, &index);
  if (rc == kOk) rc = a.TextOrNum(2, StrSlice(), &value);
  if (rc != kOk) return rc;
  if (group < 0 || group >= kDynGroups) return kErrStrOutBound;
  const uint16_t g = static_cast<uint16_t>(group);
  const bool stack = g >= kDynFirstStack;
  if (a.n == 3) {
    rc = stack ? DynPush(g, value)
               : (index < 0 ? kErrStrOutBound : DynSet(g, static_cast<uint16_t>(index), value));
    if (rc != kOk) return rc;
  }
  if (index >= 0) return PushText(stack ? DynLast(g) : DynGet(g, static_cast<uint16_t>(index)));
  if (stack) {
    for (int32_t i = 0; i < -index && DynCount(g) > 0; i++) DynPop(g);
  }
  return StackPush(0);
}

// --- Sorted lists -------------------------------------------------------------------

ErrCode FnSort(const FuncCall& call) {
  Args a;
  StrSlice first;
  ErrCode rc = TakeArgs(call, 1, 4, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &first);
  if (rc != kOk) return rc;
  const uint16_t command = ListPos("NEW,ADD,MOVE,GET,KILL", first, ',');
  static constexpr uint16_t kMin[] = {1, 2, 3, 3, 2, 2};
  static constexpr uint16_t kMax[] = {2, 4, 3, 3, 2, 2};
  if (a.n < kMin[command] || a.n > kMax[command]) return kErrSyntax;
  StrSlice handle, item;
  if (command >= 2) rc = a.Text(1, StrSlice(), &handle);
  if (rc == kOk && command >= 2 && command <= 3) rc = a.Text(2, StrSlice(), &item);
  if (rc != kOk) return rc;
  switch (command) {
    case 0: {
      int32_t options = 0;
      rc = a.Int(1, 0, &options);
      if (rc != kOk) return rc;
      return PushText(SortList(first, static_cast<uint8_t>(options)));
    }
    case 1: {
      int32_t size_a = 0, size_b = 0, options = 0;
      rc = a.Int(1, 0, &size_a);
      if (rc == kOk) rc = a.Int(2, size_a, &size_b);
      if (rc == kOk) rc = a.Int(3, 0, &options);
      if (rc != kOk) return rc;
      if (size_a <= 0 || size_b <= 0) return kErrSyntax;
      return PushText(SortNew(static_cast<uint16_t>(size_a), static_cast<uint16_t>(size_b),
                              static_cast<uint8_t>(options)));
    }
    case 2:
      return PushText(SortAdd(handle, item));
    case 3: {
      SortStep step;
      switch (RecordActionCode(item)) {
        case kActTop: step = kSortFirst; break;
        case kActNext: step = kSortNext; break;
        case kActPrevious: step = kSortPrevious; break;
        case kActBottom: step = kSortLast; break;
        default: return kErrSyntax;
      }
      int16_t ier = 0;
      StrSlice moved = SortMove(handle, step, &ier);
      if (moved.ok()) SysVarSet(kSysIer, ier);
      return PushText(moved);
    }
    case 4:
      return PushText(SortGet(handle));
    default:
      rc = SortKill(handle);
      return rc == kOk ? StackPushCopy("0") : rc;
  }
}

// --- Procedures and expression files ----------------------------------------------

bool HasExtension(StrSlice name) {
  const uint16_t dot = StrFindLast(name, '.', true);
  const uint16_t slash = StrFindLast(name, '\\', true);
  return dot != kNotFound && (slash == kNotFound || dot > slash);
}

ErrCode FnExec(const FuncCall& call) {
  Args a;
  StrSlice name, file;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &name);
  if (rc == kOk) rc = a.Text(1, StrSlice(), &file);
  if (rc != kOk) return rc;
  if (HasExtension(name) && file.empty()) {
    rc = ExprFileRun(name);
    return rc >= kErrTypes ? rc : StackPush(0);
  }
  ProcRunner run = HookGetAs<ProcRunner>(kHookProcRun);
  if (run == nullptr) return IncidentAdd(kErrFeatureRemoved, "EXEC$()", 1);
  const uint16_t before = DynCount(kDynReturnValue);
  rc = run(name, file, kProcReturnValue);
  if (rc >= kErrTypes) return rc;
  if (DynCount(kDynReturnValue) > before) return PushText(DynPopCopy(kDynReturnValue));
  return StackPush(0);
}

// WRITE with position -2: the settings file rewritten with the new entries
// first and the old entries not written again, then evaluated.
ErrCode SettingsWrite(StrSlice name, StrSlice entries) {
  StackFrame frame;
  // Line breaks of a file written by hand separate entries too.
  StrSlice old = FileReadJoined(name, ";");
  if (!old.ok()) old = StrSlice();
  StrSlice out, written;
  const uint16_t count = entries.empty() ? 0 : ListCount(entries, ',');
  for (uint16_t i = 1; i <= count; i++) {
    StrSlice entry = StrTrimBlanks(ListItem(entries, ',', i));
    const uint16_t eq = StrFindChar(entry, 0, '=', false);
    StrSlice var = StrTrimBlanks(eq == kNotFound ? entry : StrSub(entry, 0, eq));
    StrSlice expr = eq == kNotFound ? var : StrSub(entry, static_cast<int16_t>(eq + 1));
    if (var.empty()) continue;
    StrSlice value;
    ErrCode rc = ExprEval(expr);
    if (rc >= kErrTypes) return rc;
    if (rc == 1) {
      value = StrQuote(StackTop(), '\'');
    } else if (rc == kErrNullExpr) {
      value = "0";
    } else {
      value = FixedToText(FixedOf(StackTop()), SysVarGet(kSysPrecis));
    }
    out = StrJoin(out, ";", StrConcat(StrConcat(var, "="), value));
    written = StrJoin(written, ",", var);
    if (!out.ok()) return StrErr(out);
  }
  const uint16_t olds = old.empty() ? 0 : ListCount(old, ';');
  for (uint16_t i = 1; i <= olds; i++) {
    StrSlice entry = StrTrimBlanks(ListItem(old, ';', i));
    const uint16_t eq = StrFindChar(entry, 0, '=', false);
    StrSlice var = StrTrimBlanks(eq == kNotFound ? entry : StrSub(entry, 0, eq));
    if (entry.empty() || ListPos(written, var, ',') != 0) continue;
    out = StrJoin(out, ";", entry);
    written = StrJoin(written, ",", var);
    if (!out.ok()) return StrErr(out);
  }
  DeleteFile(name);
  ErrCode rc = WriteFileText(name, kWriteReplace, out);
  if (rc != kOk) return rc;
  return ExprRun(out);
}

// --- Files and streams ----------------------------------------------------------------

ErrCode FnRead(const FuncCall& call) {
  Args a;
  int32_t position = 0, count = -1;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Long(1, 0, &position);
  if (rc == kOk) rc = a.Int(2, -1, &count);
  if (rc != kOk) return rc;
  if (a.IsText(0)) {
    StrSlice text = ReadFileText(FileExpand(a.a[0].text), static_cast<uint32_t>(position < 0 ? 0 : position),
                                 count < 0 ? 0xFFFF : static_cast<uint16_t>(count));
    return text.ok() ? PushText(text) : StackPush(0);
  }
  int32_t slot = 0;
  rc = a.Int(0, 0, &slot);
  if (rc != kOk) return rc;
  if (count == 0) return StreamAtEnd(static_cast<uint16_t>(slot)) ? StackPushCopy("\x1A") : StackPush(0);
  StackArea area = StackFreeArea();
  const uint16_t want = count < 0 ? kStreamLine : static_cast<uint16_t>(count);
  if (want != kStreamLine && want > area.len) return kErrOutOfMemory;
  const uint16_t got = StreamRead(static_cast<uint16_t>(slot),
                                  position < 0 ? kStreamHere : static_cast<uint32_t>(position), want,
                                  area.text, area.len);
  if (got == kStreamFail) return StackPush(0);
  // The bytes were read where the next entry starts.
  rc = StackPush(got, kNoFill);
  if (rc == kOk && StackTopData() != area.text) std::memmove(StackTopData(), area.text, got);
  return rc;
}

ErrCode FnWrite(const FuncCall& call) {
  Args a;
  int32_t position = 0;
  StrSlice data;
  ErrCode rc = TakeArgs(call, 3, 3, &a);
  if (rc == kOk) rc = a.Long(1, 0, &position);
  if (rc == kOk) rc = a.TextOrNum(2, StrSlice(), &data);
  if (rc != kOk) return rc;
  if (!a.IsText(0)) {
    int32_t slot = 0;
    rc = a.Int(0, 0, &slot);
    if (rc != kOk) return rc;
    const uint16_t n = StreamWrite(static_cast<uint16_t>(slot),
                                   position < 0 ? kStreamEnd : static_cast<uint32_t>(position), data);
    return PushStatus(n == kStreamFail ? kErrFileIo : 0);
  }
  StrSlice name = FileExpand(a.a[0].text);
  if (!name.ok()) return StrErr(name);
  if (position == -2) return PushStatus(SettingsWrite(name, data));
  const int64_t at = position == -3 ? kWriteReplace : position < 0 ? int64_t{kStreamEnd} : position;
  return PushStatus(WriteFileText(name, at, data));
}

ErrCode FnFileSel(const FuncCall& call) {
  Args a;
  int32_t options = 1;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Int(1, 1, &options);
  if (rc != kOk) return rc;
  if (a.n == 1 && !a.IsText(0)) {
    int32_t slot = 0;
    rc = a.Int(0, 0, &slot);
    if (rc != kOk) return rc;
    StreamClose(static_cast<uint16_t>(slot));
    return PushInt(slot);
  }
  StrSlice name;
  rc = a.Text(0, StrSlice(), &name);
  if (rc != kOk) return rc;
  if (a.n == 1) return PushStatus(OpenFileSet(name));
  const uint16_t slot = StreamOpen(FileExpand(name), static_cast<uint16_t>(options));
  return slot == kStreamFail ? kErrFileNotFound : PushInt(slot);
}

// --- Data files --------------------------------------------------------------------

ErrCode FnFileLen(const FuncCall& call) {
  Args a;
  StrSlice name;
  ErrCode rc = TakeArgs(call, 1, 1, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &name);
  if (rc != kOk) return rc;
  const uint8_t file = name.empty() ? 0 : FileNumber(name);
  if (file != 0 && file <= FileCount()) return PushInt(CountRecords(file, 1, "", "", ""));
  return PushInt(FileSize(FileExpand(name)));
}

ErrCode FnFileFind(const FuncCall& call) {
  Args a;
  StrSlice key;
  int32_t file = CurrentFile(), key_no = 0, options = 0;
  ErrCode rc = TakeArgs(call, 1, 4, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &key);
  if (rc == kOk) rc = a.Int(1, CurrentFile(), &file);
  if (rc == kOk) rc = a.Int(2, 0, &key_no);
  if (rc == kOk) rc = a.Int(3, 0, &options);
  if (rc != kOk) return rc;
  const uint8_t f = static_cast<uint8_t>(file);
  if (options & 8) {
    uint16_t status = FileMove(f, kActTop);
    if (status < kErrTypes) status = FileMove(f, kActNext);
    return PushStatus(status);
  }
  uint16_t status = FileFind(f, key_no == 0 ? 0xFFFF : static_cast<uint16_t>(key_no), key,
                             static_cast<uint16_t>(options));
  if ((options & 4) && status == kStatusEnd && !key.empty()) {
    status = SeedFromKey(f, key, kFindSeed);
    if (status == kOk) status = FileInsert(f);
    if (status == kInsertDuplicate) status = kOk;
  }
  return PushStatus(status);
}

ErrCode FnFileRel(const FuncCall& call) {
  Args a;
  int32_t file = 0, related = 0, relation = 0, options = 0;
  ErrCode rc = TakeArgs(call, 3, 4, &a);
  if (rc == kOk) rc = a.Int(0, 0, &file);
  if (rc == kOk) rc = a.Int(1, 0, &related);
  if (rc == kOk) rc = a.Int(2, 0, &relation);
  if (rc == kOk) rc = a.Int(3, 0, &options);
  if (rc != kOk) return rc;
  StrSlice rest(call.rest->text + call.rest->next,
                static_cast<uint16_t>(call.rest->len - call.rest->next));
  const int16_t last_key = SysVarGet(kSysLastKey);
  if ((options & 2) && !(options & 16) && last_key != 29 && last_key != 23) options &= ~2;
  RelationService service = HookGetAs<RelationService>(kHookRelation);
  if ((options & 4) && SysVarTest(kSysUpStat, 4) && service != nullptr) {
    rc = service(static_cast<uint8_t>(file), static_cast<uint8_t>(related),
                 static_cast<uint16_t>(relation), static_cast<uint16_t>(options), rest);
  } else {
    rc = FollowRelation(static_cast<uint8_t>(file), static_cast<uint8_t>(related),
                        static_cast<uint16_t>(relation), static_cast<uint16_t>(options | 1), rest);
  }
  return PushStatus(rc);
}

ErrCode FnFileLocate(const FuncCall& call) {
  Args a;
  StrSlice action;
  int32_t file = CurrentFile();
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Text(0, "NXT", &action);
  if (rc == kOk) rc = a.Int(1, CurrentFile(), &file);
  if (rc != kOk) return rc;
  const uint16_t code = RecordActionCode(action);
  if (code == 0xFFFF) return kErrSyntax;
  const uint8_t f = static_cast<uint8_t>(file);
  return PushStatus(code == kActDelete ? FileDelete(f, 0) : FileMove(f, code));
}

ErrCode FnFields(const FuncCall& call) {
  StrSlice t[2];
  const uint16_t n = RestTexts(call, t, 2);
  if (n < 1 || !call.rest->AtEnd()) return kErrSyntax;
  int32_t form = 1;
  if (n == 2) {
    StackFrame frame;
    ErrCode rc = ExprEval(t[1]);
    if (rc >= kErrTypes) return rc;
    if (rc == 1) return kErrTypes;
    if (rc != kErrNullExpr) form = static_cast<int16_t>(FixedDiv(FixedOf(StackTop()), FixedScale()));
  }
  StrSlice ref = t[0];
  if (StrFindChar(ref, 0, '{', false) != kNotFound) {
    FieldDef field = ParseFieldRef(ref);
    if (field.status != kOk) return field.status;
    return PushText(GetField(field.file, field.number, form == 2 ? kRecordSaved : kRecordCurrent));
  }
  const uint16_t paren = StrFindChar(ref, 0, '(', false);
  if (paren != kNotFound && ref.len > 0 && ref.text[ref.len - 1] == ')') {
    int16_t subs[4];
    uint16_t nsubs = 0;
    StrSlice name = StrSub(ref, 0, static_cast<uint16_t>(paren + 1));
    ErrCode rc = ExprSubscripts(StrSub(ref, static_cast<int16_t>(paren + 1),
                                       static_cast<uint16_t>(ref.len - paren - 2)),
                                subs, &nsubs);
    if (rc == kOk && ArrayFind(name) != nullptr) {
      const uint16_t mark = StackMark();
      rc = ArrayRead(name, subs, nsubs);
      if (rc != kOk) return rc;
      StrSlice v = StackTop();
      if (ArrayFind(name)->elem_kind != kKindText) {
        v = FixedToText(FixedOf(v), SysVarGet(kSysPrecis));
        return StackMoveDown(mark, v).ok() ? kOk : kErrOutOfMemory;
      }
      return kOk;
    }
  } else if (VarFind(ref).slot != kNoSlot) {
    StrSlice v = ExprText(ref);
    return PushText(v);
  }
  ScreenFieldResolver resolve = HookGetAs<ScreenFieldResolver>(kHookScreenField);
  if (resolve == nullptr) return kErrSyntax;
  StrSlice v = resolve(ref, static_cast<uint16_t>(form));
  return v.ok() ? PushText(v) : kErrSyntax;
}

ErrCode FnKey(const FuncCall& call) {
  Args a;
  int32_t file = CurrentFile(), key = 0, record = 1, part = 0;
  ErrCode rc = TakeArgs(call, 0, 4, &a);
  if (rc == kOk) rc = a.Int(0, CurrentFile(), &file);
  if (rc == kOk) rc = a.Int(1, 0, &key);
  if (rc == kOk) rc = a.Int(2, 1, &record);
  if (rc == kOk) rc = a.Int(3, 0, &part);
  if (rc != kOk) return rc;
  if (file <= 0 || file > FileCount()) return StackPush(0);
  const uint8_t f = static_cast<uint8_t>(file);
  if (key == 0) key = CurrentKey(f);
  if (key <= 0 || key > KeyCount(f)) return StackPush(0);
  StrSlice value = KeyFromRecord(f, static_cast<uint16_t>(key),
                                 RecordText(f, record == 2 ? kRecordSaved : kRecordCurrent));
  if (value.ok() && part > 0) {
    value = StrSub(value, 0, KeyLength(f, static_cast<uint16_t>(key), static_cast<uint16_t>(part)));
  }
  return PushText(value);
}

ErrCode FnIer(const FuncCall& call) {
  Args a;
  int32_t file = CurrentFile();
  ErrCode rc = TakeArgs(call, 0, 1, &a);
  if (rc == kOk) rc = a.Int(0, CurrentFile(), &file);
  if (rc != kOk) return rc;
  return PushInt(LastStatus(static_cast<uint8_t>(file)));
}

}  // namespace

ErrCode ExprFileRun(StrSlice name) {
  StackFrame frame;
  StrSlice path = FolderSearchData(name);
  if (path.empty()) return IncidentAdd(kErrFileNotFound, name, 1);
  StrSlice text = FileReadJoined(path, ";");
  if (!text.ok()) return StrErr(text);
  return ExprRun(text);
}

void BuiltinsInit() {
  static constexpr struct {
    uint16_t index;
    FuncHandler handler;
  } kHandlers[] = {
      {kFuncAccum, FnAccum},         {kFuncFileLen, FnFileLen},   {kFuncTextLen, FnTextLen},
      {kFuncParmNum, FnParmNum},     {kFuncValue, FnValue},       {kFuncSumLoop, FnSumLoop},
      {kFuncCheckNum, FnCheck},      {kFuncFileFind, FnFileFind}, {kFuncFileRel, FnFileRel},
      {kFuncFileLocate, FnFileLocate}, {kFuncFileSel, FnFileSel}, {kFuncChange, FnChange},
      {kFuncChars, FnChars},         {kFuncDate, FnDate},         {kFuncFields, FnFields},
      {kFuncMask, FnMask},           {kFuncMid, FnMid},           {kFuncParmText, FnParmText},
      {kFuncTrim, FnTrim},           {kFuncEnvelop, FnEnvelop},   {kFuncCheckText, FnCheck},
      {kFuncSort, FnSort},           {kFuncExec, FnExec},         {kFuncRead, FnRead},
      {kFuncWrite, FnWrite},         {kFuncMacro, FnMacro},       {kFuncEnviron, FnEnviron},
      {kFuncDyn, FnDyn},             {kFuncKey, FnKey},           {kFuncTime, FnTime},
      {kFuncIer, FnIer},             {kFuncExpand, FnExpand},     {kFuncSqlChild, FnSqlChild},
  };
  for (const auto& h : kHandlers) FuncHandlerSet(h.index, h.handler);
}

}  // namespace gestor
