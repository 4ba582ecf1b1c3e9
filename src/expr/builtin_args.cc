// Arguments and results of the built-in handlers.
#include "expr/builtin_args.h"

#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "expr/evaluator.h"

namespace gestor {

// Pops the evaluated arguments, the last first, onto StrStack.
ErrCode TakeArgs(const FuncCall& call, uint16_t min, uint16_t max, Args* args) {
  args->n = static_cast<uint16_t>(call.kinds_bytes / 2);
  for (int k = args->n - 1; k >= 0; k--) {
    StrSlice v = DynPopCopy(kDynCallParams);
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

ErrCode PushInt(int64_t v) { return FixedPush(Wrap32(MulWrap(v, PrecisScale()))); }

ErrCode PushText(StrSlice s) { return s.ok() ? StackPushCopy(s) : StrErr(s); }

// A status of the data layer: codes of 128 and more are errors, the rest
// the number result.
ErrCode PushStatus(uint16_t status) {
  return IsError(status) ? ErrCode{status} : PushInt(status);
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

void BuiltinsRegister(std::span<const BuiltinEntry> entries) {
  for (const BuiltinEntry& e : entries) FuncHandlerSet(e.index, e.handler);
}

}  // namespace gestor
